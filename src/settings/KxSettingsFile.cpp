/*
 * Finds, lists, creates and rewrites settings files. Names are resolved through KxSettingsPath,
 * while KxReplaceFile and KxCreateNewFile take a finished path. Both write through WriteAll, but
 * the first replaces a file through CKxSafeFile and the second refuses to touch an existing one.
 * KxCreateNamedFile combines the steps for a typed name.
 */
#include "settings/KxSettingsFile.h"

#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxSafeFile.h"
#include "model/CSettings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// write may accept only part of the text, so the loop resumes at done. An interrupted call is
// retried; a zero return counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int ToInt(long v)
{
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}
} // namespace

std::string KxSettingsPath(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    if (g_strProgramDir.empty())
        return name;
    return g_strProgramDir + "/" + name;
}

// On a result of 1 only version has been set, and on 0 neither has, so the caller must check the
// result before using them.
int KxReadSettingsHeader(FILE* file, int& version, int& count)
{
    long v = 0;
    if (KxFscanf(file, "%ld", &v) != 1)
        return 0;
    version = ToInt(v);
    if (KxFscanf(file, "%ld", &v) != 1)
        return 1;
    count = ToInt(v);
    return 2;
}

std::string KxSettingsHeader(int count)
{
    return KxFormat("%d \n %d \n", kSettingsFileVersion, count);
}

std::string KxNewSettingsFileText()
{
    CSettings defaults;
    // The count of 1 must match the single record appended after it.
    return KxSettingsHeader(1) + defaults.ToText(kSettingsFileVersion);
}

bool KxReplaceFile(const std::string& path, const std::string& text)
{
    // A file the user made read-only stays as it is.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return false;
    CKxSafeFile file;
    std::string error;
    if (!file.Open(path, error))
        return false;
    if (!WriteAll(file.Fd(), text)) {
        file.Abandon();
        return false;
    }
    return file.Commit(error);
}

bool KxCreateNewFile(const std::string& path, const std::string& text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, text);
    // close stands first so that the descriptor is released even after a failed write; its own
    // error also fails the creation. The partial file is then removed, so a retry is not refused
    // by O_EXCL.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

std::vector<std::string> KxListProgramFiles(const std::string& extension)
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::path dir = g_strProgramDir.empty() ? fs::path(".") : fs::path(g_strProgramDir);
    std::string ext = Lower(extension);
    // Errors go to ec instead of throwing: an unreadable folder gives an empty list, and an error
    // midway ends the list with the names found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // The name must be longer than the extension, so a file called just ".kxs" is left out.
        if (name.size() <= ext.size() || Lower(name.substr(name.size() - ext.size())) != ext)
            continue;
        std::error_code fileError;
        if (it->is_regular_file(fileError))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

KxNewFileResult KxCreateNamedFile(
    const std::string& editText, const std::string& extension, const std::string& text, std::string& name)
{
    // With extension ".kxs", " lab 1 .old" becomes "lab 1.kxs". Text that is blank before its
    // first dot returns NoName and leaves name unchanged.
    std::string base = editText.substr(0, editText.find('.'));
    size_t first = base.find_first_not_of(" \t");
    if (first == std::string::npos)
        return KxNewFileResult::NoName;
    base = base.substr(first, base.find_last_not_of(" \t") - first + 1);
    name = base + extension;
    std::string path = KxSettingsPath(name);
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return KxNewFileResult::Exists;
    }
    if (KxCreateNewFile(path, text))
        return KxNewFileResult::Created;
    // A file that appears after the fopen test makes the exclusive open fail with EEXIST, and so
    // is still reported as Exists.
    return errno == EEXIST ? KxNewFileResult::Exists : KxNewFileResult::Failed;
}
