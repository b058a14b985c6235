/*
 * Keeps a bounded list of named settings next to a copy of the current ones. Read fills the list
 * from a file and FileText gives the text for writing it back; Select copies an entry to the
 * current settings, and Add stores the current settings as a new last entry. Entries stay packed
 * from index 0 to m_nCount - 1.
 */
#include "settings/CExperimentList.h"

#include "base/KxGlobals.h"
#include "settings/KxSettingsFile.h"

#include <algorithm>

CExperimentList::CExperimentList(const CSettings& current)
    : m_current(current)
{
}

void CExperimentList::Read(const std::string& path)
{
    m_nCount = 0;
    m_bNewerVersion = false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    int version = 0, count = 0;
    int n = KxReadSettingsHeader(file, version, count);
    // The version is judged before the count: a newer file leaves the list empty and only sets the
    // two flags.
    if (n >= 1 && version > kSettingsFileVersion) {
        m_bNewerVersion = true;
        g_bNewerVersionSeen = true;
    } else if (n == 2) {
        // A count of -3 becomes 0, and one over kMax becomes kMax.
        m_nCount = std::clamp(count, 0, static_cast<int>(kMax));
        for (int i = 0; i < m_nCount; ++i) {
            // Starts from fresh settings, so nothing of an earlier list stays in the entry.
            m_aExperiments[i] = CSettings();
            m_aExperiments[i].ReadSettings(file, version);
        }
    }
    std::fclose(file);
}

bool CExperimentList::IsUsableName(const std::string& name)
{
    return name.find_first_not_of(" \t\r\n") != std::string::npos;
}

bool CExperimentList::Select(int i)
{
    if (!IsValidIndex(i))
        return false;
    m_current = m_aExperiments[i];
    return true;
}

bool CExperimentList::Add(const std::string& name, const std::string& helpFile)
{
    if (!CanAdd() || !IsUsableName(name))
        return false;
    CSettings& added = m_aExperiments[m_nCount++];
    added = m_current;
    added.m_strName = name;
    added.m_strHelpFile = helpFile.empty() ? "none" : helpFile;
    return true;
}

bool CExperimentList::Remove(int i)
{
    if (!IsValidIndex(i))
        return false;
    // With 4 entries and i = 1, entry 2 moves to 1 and entry 3 to 2, then the count drops to 3.
    for (int k = i; k + 1 < m_nCount; ++k)
        m_aExperiments[k] = m_aExperiments[k + 1];
    --m_nCount;
    return true;
}

bool CExperimentList::Rename(int i, const std::string& name)
{
    if (!IsValidIndex(i) || !IsUsableName(name))
        return false;
    m_aExperiments[i].m_strName = name;
    return true;
}

std::string CExperimentList::FileText()
{
    std::string text = KxSettingsHeader(m_nCount);
    for (int i = 0; i < m_nCount; ++i)
        text += m_aExperiments[i].ToText(kSettingsFileVersion) + "\n";
    return text;
}
