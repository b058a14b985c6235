#pragma once
// The experiments of one settings file while the Edit dialog works on them:
// a current record, up to 20 experiments (each named by its record) and the
// text the dialog's OK writes. Plain data; the dialog only shows it.

#include "model/CSettings.h"

#include <string>

class CExperimentList {
public:
    enum { kMax = CSettings::kMaxExperiments };

    // current: the settings in force, the record "Add" copies until an
    // experiment is selected.
    explicit CExperimentList(const CSettings& current);

    // Reads the experiments of the settings file at path. A missing file, a
    // header without a number or a count of 0 leaves the list empty; a file
    // newer than this program is not read and cannot be written back.
    void Read(const std::string& path);

    int Count() const { return m_nCount; }
    const std::string& Name(int i) const { return m_aExperiments[i].m_strName; }
    const CSettings& Experiment(int i) const { return m_aExperiments[i]; }
    CSettings& Current() { return m_current; }
    const CSettings& Current() const { return m_current; }
    bool IsNewerVersion() const { return m_bNewerVersion; }

    // The text format has no empty token, so a name needs a visible character.
    static bool IsUsableName(const std::string& name);
    bool IsValidIndex(int i) const { return i >= 0 && i < m_nCount; }
    bool CanAdd() const { return m_nCount < kMax; }

    // Copies experiment i into the current record.
    bool Select(int i);
    // Appends the current record as a new experiment named name, with
    // helpFile ("none" when empty). False when the list is full or the name
    // is not usable.
    bool Add(const std::string& name, const std::string& helpFile);
    bool Remove(int i);
    bool Rename(int i, const std::string& name);

    // The whole settings file: header and every experiment, each followed by
    // a blank line.
    std::string FileText();

private:
    CSettings m_current;
    CSettings m_aExperiments[kMax];
    int m_nCount = 0;
    bool m_bNewerVersion = false;
};
