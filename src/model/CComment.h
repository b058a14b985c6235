#pragma once
// One mark (comment) in a block of the recording.

#include "base/KxClock.h"

#include <string>

class CBlock;
class CKxArchive;

class CComment {
public:
    CComment();
    // time < 0 means now on the time base (with milliseconds).
    CComment(const std::string& text, int block, int sample, double time);

    void SetText(const std::string& text);
    const std::string& GetText() const { return m_strText; }
    // m_nSample when known; otherwise computed from m_dTime and stored.
    int GetSampleIndex(const CBlock& block);
    // "%d:%d:%d.%d" of hours, minutes, seconds and milliseconds, unpadded.
    std::string GetTimeString() const;

    // --- Recording file record (CCommentFile.cpp) -------------------------
    void Serialize(CKxArchive& ar);

    int m_nSample = -1;
    int m_nLabelY = -1;
    int m_nLabelStrip = -1;
    int m_nLabelPos = 100;
    int m_nLabelHeight = 15;
    int m_nLabelWidth = 40;
    int m_nBlock = -1;
    KxClock m_createdClock;
    double m_dTime = 0.0;
    std::string m_strText;
};
