/*
 * Builds timestamped marks and converts their times to sample positions and display text. Times
 * are seconds counted from the shared g_dTimeBase, so a mark's m_dTime can be set against a
 * block's m_fStartTime. The sample index is worked out on first demand and then kept in m_nSample.
 */
#include "model/CComment.h"

#include "model/CBlock.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"

#include <cmath>

namespace {
// Whole seconds are reduced by the base before the milliseconds are added, so the fraction joins a
// small number rather than a large clock value.
double NowOnTimeBase(const KxClock& now)
{
    return (static_cast<double>(now.m_nTime) - g_dTimeBase) + now.m_nMilliseconds / 1000.0;
}
} // namespace

CComment::CComment() : m_createdClock(KxNow())
{
    m_dTime = NowOnTimeBase(m_createdClock);
}

CComment::CComment(const std::string& text, int block, int sample, double time)
    : m_nSample(sample), m_nBlock(block), m_createdClock(KxNow()), m_strText(text)
{
    // Four characters give 5 * 4 + 20 = 40, the default width in the header. size() counts bytes,
    // and SetText must use the same formula.
    m_nLabelWidth = 5 * static_cast<int>(text.size()) + 20;
    m_dTime = time < 0 ? NowOnTimeBase(m_createdClock) : time;
}

void CComment::SetText(const std::string& text)
{
    m_strText = text;
    m_nLabelWidth = 5 * static_cast<int>(text.size()) + 20;
}

// At rate 200, a mark at 4.5 s in a block starting at 2.0 s gives sample 500. A stored index of 0
// or more is returned from then on, whichever block is passed; a negative one is computed again.
int CComment::GetSampleIndex(const CBlock& block)
{
    if (m_nSample >= 0)
        return m_nSample;
    double s = std::trunc(block.m_nRate * (m_dTime - block.m_fStartTime));
    // Limited before the cast, because converting a double outside the int range is undefined.
    if (s > 2147483647.0)
        s = 2147483647.0;
    if (s < -2147483647.0)
        s = -2147483647.0;
    m_nSample = static_cast<int>(s);
    return m_nSample;
}

std::string CComment::GetTimeString() const
{
    double t = m_dTime;
    // Written as a negated range test so that NaN, which fails both comparisons, also becomes 0.
    // The limits keep the whole seconds within int.
    if (!(t > -2147483647.0 && t < 2147483647.0))
        t = 0.0;
    // Whole microseconds first: a mark time meant to be 4.5 s is often stored
    // a hair below it, and must not read 4.499.
    const long long us = std::llround(std::fabs(t) * 1e6);
    // 3725.25 s becomes 3725 seconds and 250 milliseconds, shown as 1:2:5.250.
    int seconds = static_cast<int>(us / 1000000) * (t < 0 ? -1 : 1);
    int milliseconds = static_cast<int>(us % 1000000 / 1000) * (t < 0 ? -1 : 1);
    int hours = seconds / 3600;
    int minutes = (seconds / 60) % 60;
    return KxFormat("%d:%d:%d.%d", hours, minutes, seconds % 60, milliseconds);
}
