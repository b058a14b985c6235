#pragma once
// The bug report offered after an interrupted run: the fields of the Bug
// Report dialog, the mail text made from them, and the mail itself.

#include <string>

struct KxBugReport {
    std::string m_strOperatingSystem;
    std::string m_strComputer;
    std::string m_strDescription;
    std::string m_strContact;
};

// The mail body for a report the user sent.
std::string KxComposeBugReport(const KxBugReport& report);

struct KxMail {
    std::string m_strTo;
    std::string m_strSubject;
    std::string m_strBody;
    std::string m_strAttachment; // a file to attach, or empty
};

// The support address (profile "Support"/"Mail").
std::string KxSupportAddress();
