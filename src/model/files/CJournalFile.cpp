/*
 * Reads and writes the journal file. Load collects the whole file and hands it to FromBytes, which
 * chooses between rich text and plain text; Save goes the other way, always as rich text. Failures
 * come back as a result value with the system's message in error.
 */
#include "model/files/CJournalFile.h"

#include "base/KxSafeFile.h"
#include "base/KxUtf8.h"
#include "model/files/KxRtfReader.h"
#include "model/files/KxRtfWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A write may take only part of the bytes, so it goes on from done until all are out; an
// interrupted call is repeated.
bool WriteAll(int fd, const std::string& bytes, std::string& error)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            error = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

KxJournalLoad CJournalFile::Load(const std::string& path, CJournalText& text, std::string& error)
{
    // Cleared first, so a failed load leaves an empty text, not the previous journal.
    text.Clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since later calls may change errno before it is compared.
        int err = errno;
        error = std::strerror(err);
        return err == ENOENT ? KxJournalLoad::Missing : KxJournalLoad::CannotRead;
    }
    std::string bytes;
    struct stat st;
    // A directory can be opened read-only, so it is turned away here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = std::strerror(EISDIR);
        return KxJournalLoad::CannotRead;
    }
    // The size is only a hint for reserving; the loop reads until end of file.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return KxJournalLoad::CannotRead;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    text = FromBytes(bytes);
    return KxJournalLoad::Ok;
}

CJournalText CJournalFile::FromBytes(const std::string& bytes)
{
    if (KxIsRtf(bytes))
        return KxReadRtf(bytes);
    // Plain text, in UTF-8 or else Windows-1252, with any line-end convention.
    std::string shown = KxTextForDisplay(bytes), text;
    text.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        // CR LF and a lone CR each become one newline; zero bytes are dropped.
        if (shown[i] == '\r') {
            text += '\n';
            if (i + 1 < shown.size() && shown[i + 1] == '\n')
                ++i;
        } else if (shown[i] != '\0') {
            text += shown[i];
        }
    }
    CJournalText journal;
    journal.Append(text);
    return journal;
}

bool CJournalFile::Save(const std::string& path, const CJournalText& text, std::string& error)
{
    CKxSafeFile file;
    if (!file.Open(path, error))
        return false;
    // Returns without Commit, so the unfinished file does not replace the journal.
    if (!WriteAll(file.Fd(), KxWriteRtf(text), error))
        return false;
    return file.Commit(error);
}

bool CJournalFile::Create(const std::string& path, std::string& error)
{
    // O_EXCL makes the existence test and the creation one step, so an existing journal is not
    // truncated.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return true;
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}
