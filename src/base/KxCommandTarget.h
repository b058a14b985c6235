#pragma once
// Command routing without widgets. Every menu item, toolbar button and
// accelerator carries a numeric command id. The frame offers each id to the
// current view, then the document, then the frame, then the application, as
// the original framework did; the first target that claims it handles it.
// An id nobody claims is shown disabled.

#include <string>

// Enable state of one command, filled by the target that claims it.
class CCmdUI {
public:
    explicit CCmdUI(int id) : m_nID(id) {}
    int m_nID;
    bool m_bEnabled = true;
    int m_nCheck = -1;       // -1 leave as is, 0 unchecked, 1 checked
    bool m_bTextSet = false;
    std::string m_strText;

    void Enable(bool enabled = true) { m_bEnabled = enabled; }
    void SetCheck(int check = 1) { m_nCheck = check; }
    void SetText(const std::string& text)
    {
        m_strText = text;
        m_bTextSet = true;
    }
};

class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // With pUpdate == nullptr: run the command, return true if handled.
    // With pUpdate != nullptr: fill its state, return true if this target
    // handles the id (and would run it).
    virtual bool OnCmdMsg(int id, CCmdUI* pUpdate) = 0;
};
