#pragma once
// The recording view of the session tests, also keeping what a scope
// session shows: the comment texts, the Mark button and the sweeps.

#include "SessionTestSupport.h"
#include "acquisition/CSweepMailbox.h"

#include <string>
#include <vector>

class CScopeTestView : public CRecordingSessionView {
public:
    void SetCommentText(const std::string& text) override { m_comments.push_back(text); }
    void ShowMarkButton(bool show) override { Note(show ? "mark-button:show" : "mark-button:hide"); }
    void ShowSweep(const KxScopeSweep& sweep, const CBlock& /*block*/) override { m_sweeps.push_back(sweep); }

    bool SawCommentStarting(const std::string& start) const
    {
        for (const std::string& c : m_comments)
            if (c.rfind(start, 0) == 0)
                return true;
        return false;
    }

    std::vector<std::string> m_comments;
    std::vector<KxScopeSweep> m_sweeps;
};
