/*
 * Builds a fixed sample recording and moves documents to and from byte strings, so that tests can
 * compare what is stored byte for byte. Storing and loading both go through the document's
 * Serialize, with the archive deciding the direction. A Python script run as a separate process
 * supplies recordings that were not written by this code.
 */
#include "FilesTestSupport.h"

#include "KxTestSupport.h"
#include "model/files/KxArchive.h"
#include "base/KxGlobals.h"

#include <cstdlib>

// Fills doc with three blocks of different shape and with values that mostly differ from field to
// field, so a field skipped or swapped in storage shows up. Blocks and comments are added to those
// already present, so doc has to be newly emptied if exactly three blocks are wanted. Nothing is
// random: two calls on equal documents give equal contents.
void MakeRecording(CKymaDoc& doc)
{
    doc.m_templateBlock.Init(2, 500);
    doc.m_templateBlock.SetHardwareCalibration(0.001220703125f, -5.0f);
    const int channels[] = {2, 3, 1};
    const int rates[] = {500, 1000, 200};
    for (int b = 0; b < 3; ++b) {
        // The template is shaped before AddBlock because it describes the block that is added
        // next.
        doc.m_templateBlock.Init(channels[b], rates[b]);
        doc.m_templateBlock.SetHardwareCalibration(0.001220703125f, -5.0f);
        int index = doc.AddBlock();
        CBlock& block = doc.m_blocks[static_cast<size_t>(index)];
        block.m_fStartTime = 1.5f * b;
        block.m_nShownChannels = channels[b];
        block.m_fDacOffset = -4.0f + b;
        for (int c = 0; c < channels[b]; ++c) {
            CChannel& ch = block.GetChannel(c);
            ch.SetUnits(0.0f, 100.0f * (c + 1), -1.0f, 1.0f, c == 0 ? "mmHg" : "mV");
            ch.SetFunctionScaling(2.0f, 0.25f);
            ch.m_strFunctionUnits = "bpm";
            ch.m_strTitle = "Channel " + std::to_string(c + 1) + " of block " + std::to_string(b);
            // Lengths differ by channel and by block: block 1 gets 41, 51 and 61 samples.
            ch.SetSize(40 + 10 * c + b);
            for (int i = 0; i < ch.GetSampleCount(); ++i)
                ch.SetSample(static_cast<uint16_t>((i * 977 + c * 13 + b) % 65536), i);
        }
        block.m_nSamples = block.GetChannel(0).GetSampleCount();
        block.m_nStoredScans = block.m_nSamples.load();
        // Kept three below the stored count, so that the two fields cannot be mistaken for each
        // other.
        block.m_nDrawnScans = block.m_nSamples.load() - 3;
        // Only the middle block is given markers, among them 0 and 65535, the ends of the 16-bit
        // range.
        if (b == 1)
            block.m_markerSamples = {1, 0, 0, 65535, 7};
    }
    // Shaped unlike the last block, which has one channel at 200, so a test can tell whether
    // opening replaced the template.
    doc.m_templateBlock.Init(2, 500);
    doc.m_templateBlock.GetChannel(1).m_strTitle = "template";
    doc.m_fTotalTime = 12.25f;
    doc.m_fDisplayTime = 2.5f;
    doc.m_nCursorSample = 33;
    doc.m_fLeftTime = 0.5f;
    doc.m_nChannels = 3;
    doc.m_nNiDevice = 2;
    doc.m_nDataSource = 4;
    doc.m_nStartMode = 1;
    doc.m_nStopMode = 2;
    doc.m_nCurrentBlock = 0;
    // The list covers an empty text and one with accents, whose 11 characters take 13 bytes in
    // UTF-8.
    const char* texts[] = {"start", "drug A", "", "washout \xC3\xA9t\xC3\xA9"};
    for (int i = 0; i < 4; ++i) {
        CComment mark(texts[i], i % 3, -1, 0.125 * i + 0.001);
        mark.m_nLabelY = 10 * i;
        mark.m_nLabelStrip = i;
        doc.m_comments.push_back(mark);
    }
    DisplaySettings& d = doc.m_display;
    d.m_nTolerance = 7;
    d.m_nThreshold = 60;
    d.m_fIntegralReset = 2.5f;
    d.m_nZeroPoints = 12;
    d.m_bZeroFromFirstPoints = 1;
    for (int i = 0; i < DisplaySettings::kChannels; ++i) {
        d.m_anFunction[i] = i % 7;
        d.m_afDisplayMax[i] = 1.0f + i;
        d.m_afDisplayMin[i] = -0.5f * i;
        d.m_afFilterHigh[i] = 0.01f * i;
        d.m_afFilterLow[i] = 0.002f * i;
    }
    // As 7 is odd, this gives 0, 1, 0, 1 and so on.
    for (int i = 0; i < DisplaySettings::kColumns; ++i)
        d.m_anColumn[i] = (i * 7) % 2;
    d.m_nTriggerSource = 2;
    d.m_nTriggerBelow = 3000;
    d.m_nTriggerAbove = 1000;
    d.m_nPretriggerPoints = 25;
    d.m_nSweepMode = 1;
    StimSettings& s = doc.m_stim;
    s.m_nMode = StimSettings::Step;
    s.m_fAmplitude = 1.25f;
    s.m_fStartDelay = 10.0f;
    s.m_fInterval = 4.0f;
    s.m_nTrainCount = 3;
    s.m_nPulseCount = 6;
    s.m_nTrainInterval = 100;
    s.m_fPulseWidth = 1.0f;
    s.m_fStepWidth = 20.0f;
    s.m_fInterStepWidth = 2.0f;
    s.m_fEndAmplitude = -1.0f;
    s.m_nStepCount = 4;
    s.m_strWaveformFile = "ramp.kds";
    s.m_fFrequency = 50.0f;
    for (int i = 0; i < StimSettings::kMaxSegments; ++i) {
        s.m_afSegmentLevel[i] = 0.1f * i;
        s.m_afSegmentDuration[i] = 1.0f + i;
    }
    s.m_fHoldingPotential = -0.25f;
    // This is a global and not part of doc, so the call also affects code that uses other
    // documents.
    g_bScopeMode = 0;
}

// doc cannot be const, since the same Serialize also loads.
std::string StoreBytes(CKymaDoc& doc)
{
    std::string bytes;
    CKxArchive ar = CKxArchive::StoreToMemory(&bytes);
    doc.Serialize(ar);
    return bytes;
}

// Returns an empty string on success, otherwise the exception's text. Other kinds of exception
// pass through, and nothing here restores doc after a failure.
std::string LoadBytes(CKymaDoc& doc, const std::string& bytes)
{
    try {
        CKxArchive ar = CKxArchive::LoadFromMemory(bytes.data(), bytes.size());
        doc.Serialize(ar);
    } catch (const CKxArchiveException& e) {
        return e.what();
    }
    return std::string();
}

bool WriteIndependentRecordings(const std::string& folder)
{
    std::string command = "/usr/bin/python3 '" + KxSourceDir()
        + "/tests/model/files/fixtures/write_recordings.py' '" + folder + "'";
    // True only if the shell could be started and the script ended with status 0.
    return std::system(command.c_str()) == 0;
}

::testing::AssertionResult SameBytes(const std::string& a, const std::string& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    // If one string is the start of the other, the loop ends at the shorter length: abc and abcd
    // differ at byte 3.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return ::testing::AssertionFailure()
        << "sizes " << a.size() << " and " << b.size() << ", first difference at byte " << i;
}
