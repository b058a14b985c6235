/*
 * Supplies the shared test fixtures: a messenger that records texts and replays scripted answers,
 * a temporary program folder, whole-file reading and writing, and lookups for the source tree and
 * a German locale. The two classes work through globals, installing themselves when constructed,
 * so two of the same kind should not overlap in time.
 */
#include "KxTestSupport.h"

#include "base/KxGlobals.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <sstream>
#include <stdexcept>

CRecordingMessenger::CRecordingMessenger() : m_pPrevious(&Messenger())
{
    SetMessenger(this);
}

CRecordingMessenger::~CRecordingMessenger()
{
    SetMessenger(nullptr);
}

// A message with only an Ok button returns early and uses up no queued answer, so a script lists
// answers to real questions only.
KxAnswer CRecordingMessenger::ShowMessage(const std::string& text, KxButtons buttons, KxIcon)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.push_back(text);
    if (buttons == KxButtons::Ok)
        return KxAnswer::Ok;
    if (!m_answers.empty()) {
        KxAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    return m_defaultAnswer;
}

void CRecordingMessenger::Answer(KxAnswer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(answer);
}

std::vector<std::string> CRecordingMessenger::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

// Takes no lock itself: Count locks the same mutex, which is not recursive.
bool CRecordingMessenger::Saw(const std::string& text) const
{
    return Count(text) > 0;
}

int CRecordingMessenger::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const std::string& t : m_texts)
        if (t == text)
            ++n;
    return n;
}

// Drops texts and unused answers but keeps the default answer.
void CRecordingMessenger::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_texts.clear();
    m_answers.clear();
}

CTempProgramDir::CTempProgramDir() : m_strPrevious(g_strProgramDir)
{
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X in place, so it needs this writable string.
    std::string pattern = (fs::temp_directory_path() / "kymodex-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_strPath = pattern;
    g_strProgramDir = m_strPath;
}

CTempProgramDir::~CTempProgramDir()
{
    g_strProgramDir = m_strPrevious;
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(m_strPath, ec);
}

void CTempProgramDir::Write(const std::string& name, const std::string& bytes) const
{
    KxWriteFile(File(name), bytes);
}

std::string CTempProgramDir::Read(const std::string& name) const
{
    return KxReadFile(File(name));
}

bool CTempProgramDir::Exists(const std::string& name) const
{
    return std::filesystem::exists(File(name));
}

// A file that cannot be opened reads as an empty string.
std::string KxReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void KxWriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string KxSourceDir()
{
    const char* env = std::getenv("KX_SOURCE_DIR");
    if (env && *env)
        return env;
#ifdef KX_SOURCE_DIR_DEFAULT
    return KX_SOURCE_DIR_DEFAULT;
#else
    return ".";
#endif
}

namespace {
bool LocaleAvailable(const char* name)
{
    locale_t l = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (!l)
        return false;
    freelocale(l);
    return true;
}
} // namespace

std::string KxGermanLocale(const std::string& scratch)
{
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE.ISO-8859-1"})
        if (LocaleAvailable(name))
            return name;
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
        return std::string();
    std::string command = "localedef -i de_DE -f ISO-8859-1 '" + scratch + "/de_DE' >/dev/null 2>&1";
    // A failing exit code is accepted if the locale was written all the same.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(scratch + "/de_DE"))
        return std::string();
    // Must come before the next check, which searches this path; it stays set for the process.
    setenv("LOCPATH", scratch.c_str(), 1);
    return LocaleAvailable("de_DE") ? "de_DE" : std::string();
}
