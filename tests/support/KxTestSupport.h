#pragma once
// Test helpers shared by every subsystem's tests.

#include "base/KxMessenger.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Records every message and answers questions from a script (then with a
// default). Installs itself for its lifetime. Thread-safe.
class CRecordingMessenger : public IMessenger {
public:
    CRecordingMessenger();
    ~CRecordingMessenger() override;

    KxAnswer ShowMessage(const std::string& text, KxButtons buttons, KxIcon icon) override;

    void Answer(KxAnswer answer); // queue the answer to the next question
    void SetDefaultAnswer(KxAnswer answer) { m_defaultAnswer = answer; }
    std::vector<std::string> Texts() const;
    bool Saw(const std::string& text) const;
    int Count(const std::string& text) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::deque<KxAnswer> m_answers;
    KxAnswer m_defaultAnswer = KxAnswer::No;
    IMessenger* m_pPrevious = nullptr;
};

// A fresh temporary folder made the program folder for its lifetime.
class CTempProgramDir {
public:
    CTempProgramDir();
    ~CTempProgramDir();
    const std::string& Path() const { return m_strPath; }
    std::string File(const std::string& name) const { return m_strPath + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string m_strPath;
    std::string m_strPrevious;
};

std::string KxReadFile(const std::string& path);
void KxWriteFile(const std::string& path, const std::string& bytes);
// The source tree (for fixtures): KX_SOURCE_DIR or the configured path.
std::string KxSourceDir();
// A German numeric locale's name ("1,5"), compiled into scratch (and
// LOCPATH set) when the system has none installed; empty when neither works.
std::string KxGermanLocale(const std::string& scratch);
