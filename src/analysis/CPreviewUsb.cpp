/*
 * Streams one channel from the USB unit by vendor requests and bulk reads. StartChannel selects,
 * configures and starts, then makes a check read; ReadChunk fetches fixed-size chunks and turns
 * them into volts. Both go through Read, which reports failures itself, so its callers only pass
 * the result on.
 */
#include "analysis/CPreviewUsb.h"

#include "acquisition/CUsbUnit.h"
#include "analysis/KxPreviewMath.h"
#include "base/KxCLocale.h"
#include "base/KxMessenger.h"

CPreviewUsb::CPreviewUsb(CUsbUnit& unit)
    : m_unit(unit)
    , m_bytes(kChunkBytes)
{
}

double CPreviewUsb::MinSpan() const
{
    return PreviewMinSpan(true);
}

bool CPreviewUsb::Acquire()
{
    m_unit.UsbOpenUnit();
    if (!m_unit.IsOpen()) {
        KxNotify("Ostrand USB Device not found", KxIcon::Warning);
        if (m_unit.PermissionRefused())
            KxNotify(m_unit.PermissionHint(), KxIcon::Warning);
        return false;
    }
    return true;
}

bool CPreviewUsb::StartChannel(int channel)
{
    int model = m_unit.ModelFound();
    // The identified model stands in only when none was found, since the channel code depends on
    // the model.
    if (model == kUsbModelNone)
        model = m_unit.ModelIdentified();
    // channel counts from 0 but the code lookup from 1; code 0 means the channel cannot be
    // selected.
    const uint8_t code = UsbChannelCode(model, channel + 1);
    if (code == 0)
        return false;
    const long long configure = UsbConfigureValue(kRate, 1);
    // The order matters: a failed selection skips the configure request, and either failure
    // returns before the start request.
    if (!m_unit.UsbVendorCmdRead(kUsbReqChannels, code, 0, 8, nullptr)
        || !m_unit.UsbVendorCmdRead(kUsbReqConfigure, static_cast<uint16_t>(configure), 1, 8, nullptr))
        return false;
    if (!m_unit.UsbVendorCmdWrite(kUsbReqStart, kUsbStartValue, 1))
        return false;
    // The 64 words read here are not shown; the first ReadChunk overwrites them in the same
    // buffer.
    return Read(m_bytes.data(), kCheckBytes);
}

int CPreviewUsb::ReadChunk(std::vector<float>& out, const std::atomic<bool>& running)
{
    if (!Read(m_bytes.data(), kChunkBytes))
        return -1;
    // A chunk that ended after the stop belongs to no preview any more.
    if (!running.load())
        return 0;
    for (int i = 0; i < kChunkBytes / 2; ++i) {
        const uint16_t word = static_cast<uint16_t>(m_bytes[2 * i] | (m_bytes[2 * i + 1] << 8));
        out.push_back(static_cast<float>(PreviewUsbVolts(word)));
    }
    return kChunkBytes / 2;
}

void CPreviewUsb::StopChannel()
{
    m_unit.UsbVendorCmdWrite(kUsbReqStop, kUsbStopValue, 0);
}

void CPreviewUsb::Release()
{
    m_unit.UsbCloseUnit();
}

bool CPreviewUsb::Read(uint8_t* buffer, int n)
{
    IUsbTransport& t = m_unit.Transport();
    // A closed link takes the same path as a failed read.
    const int got = t.IsOpen() ? t.BulkRead(buffer, n, kReadTimeoutMs) : -1;
    if (got < 0) {
        KxNotify(KxFormat("Read File Failed error = %d", t.LastErrorCode()), KxIcon::Error);
        return false;
    }
    // A short read counts as a failure because ReadChunk converts the whole buffer, and its tail
    // would still hold older bytes.
    if (got != n) {
        KxNotify(KxFormat("number of data returned %d  expected %d", got, n), KxIcon::Error);
        return false;
    }
    return true;
}
