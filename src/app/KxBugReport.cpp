/*
 * Joins the four report fields into labelled mail text and reads the support address, with a
 * built-in default.
 */
#include "app/KxBugReport.h"

#include "base/KxProfile.h"

std::string KxComposeBugReport(const KxBugReport& r)
{
    return "From : " + r.m_strContact + "\n Computer =" + r.m_strComputer
        + "\n OS = " + r.m_strOperatingSystem + "\n Bug description = \n" + r.m_strDescription + "\n";
}

std::string KxSupportAddress()
{
    return GetProfileString("Support", "Mail", "support@ostrand.com");
}
