/*
 * Builds, flattens and compares the journal's runs. Append skips empty text and merges equal
 * neighbouring formats, which lets operator== compare run by run.
 */
#include "model/files/CJournalText.h"

void CJournalText::Append(const std::string& text, const KxTextFormat& format)
{
    if (text.empty())
        return;
    // Format equality ignores the colour value when m_bColor is false, so two automatic-colour
    // pieces join whatever m_nColor holds.
    if (!m_runs.empty() && m_runs.back().m_format == format) {
        m_runs.back().m_strText += text;
        return;
    }
    m_runs.push_back({text, format});
    // Unused colour values must not make equal formats differ.
    if (!format.m_bColor)
        m_runs.back().m_format.m_nColor = 0;
}

std::string CJournalText::PlainText() const
{
    std::string text;
    for (const CJournalRun& run : m_runs)
        text += run.m_strText;
    return text;
}

bool CJournalText::operator==(const CJournalText& o) const
{
    if (m_runs.size() != o.m_runs.size())
        return false;
    for (size_t i = 0; i < m_runs.size(); ++i)
        if (m_runs[i].m_strText != o.m_runs[i].m_strText || m_runs[i].m_format != o.m_runs[i].m_format)
            return false;
    return true;
}
