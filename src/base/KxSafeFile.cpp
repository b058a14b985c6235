/*
 * Replaces a file by writing a temporary beside it and renaming that over the target, so a reader
 * finds either the old bytes or the complete new ones. The order is Open, writes by the caller
 * through Fd, then Commit. Until Commit succeeds the object owns both the descriptor and the
 * temporary's name, and Abandon, also run by the destructor, releases them. Copying is built on
 * this sequence, and moving falls back to copying when a rename cannot cross file systems.
 */
#include "base/KxSafeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
std::string Reason(int err)
{
    return std::strerror(err);
}

void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Makes the rename itself durable; some file systems cannot, which is harmless.
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

CKxSafeFile::~CKxSafeFile()
{
    Abandon();
}

bool CKxSafeFile::Open(const std::string& path, std::string& error)
{
    Abandon();
    std::error_code ec;
    fs::path target(path);
    // Renaming over a symbolic link would replace the link itself, so the file it leads to becomes
    // the target. If the link cannot be resolved, the given name stays.
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::canonical(target, ec);
        if (!ec)
            target = real;
    }
    m_strTarget = target.string();
    // A plain open for writing refuses a read-only file; so does the rename
    // that stands in for it, also for a user the permissions do not bind.
    struct stat current;
    // Mode 0444 & 0222 is 0, so such a file is refused even where access would grant the write. A
    // target that does not exist passes.
    if (::stat(m_strTarget.c_str(), &current) == 0 && S_ISREG(current.st_mode)
        && ((current.st_mode & 0222) == 0 || ::access(m_strTarget.c_str(), W_OK) != 0)) {
        error = "it is read-only";
        return false;
    }
    int fd = KxCreateTempBeside(m_strTarget, m_strTemp);
    if (fd < 0) {
        error = errno == EEXIST ? "no temporary file name is free" : Reason(errno);
        return false;
    }
    m_fd = fd;
    return true;
}

int KxCreateTempBeside(const std::string& target, std::string& temp)
{
    fs::path path(target);
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    std::string leaf = path.filename().string();
    std::random_device seed;
    std::mt19937 pick(seed());
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        // The array's size counts its terminating zero, so subtracting 1 leaves indices 0..61.
        // O_EXCL below, not randomness, guarantees that the name is new.
        for (int i = 0; i < 6; ++i)
            suffix += kChars[pick() % (sizeof(kChars) - 1)];
        std::string name = (folder / ("." + leaf + "." + suffix)).string();
        // 0666 less the umask, as for any new file.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // The umask has already cut the mode given to open: with umask 022, a 0664 target would
        // come back as 0644 without this fchmod.
        struct stat st;
        if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd, st.st_mode & 07777);
        temp = name;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool CKxSafeFile::Commit(std::string& error)
{
    if (m_fd < 0) {
        error = "the file was not opened";
        return false;
    }
    int fd = m_fd;
    // From here each path closes fd itself; clearing the member keeps Abandon from closing the
    // same number again.
    m_fd = -1;
    // The data must reach the disk before the rename does, or a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd) != 0) {
        error = Reason(errno);
        ::close(fd);
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
        return false;
    }
    if (::close(fd) != 0) {
        error = Reason(errno);
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
        return false;
    }
    if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        error = Reason(errno);
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
        return false;
    }
    // The temporary's name no longer exists after the rename, so Abandon must have nothing left to
    // unlink.
    m_strTemp.clear();
    fs::path folder = fs::path(m_strTarget).parent_path();
    SyncFolder(folder.empty() ? "." : folder.string());
    return true;
}

void CKxSafeFile::Abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
}

bool KxCopyFile(const std::string& from, const std::string& to, std::string& error)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = Reason(errno);
        return false;
    }
    CKxSafeFile out;
    if (!out.Open(to, error)) {
        ::close(in);
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        ssize_t r = ::read(in, buffer, sizeof(buffer));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            error = Reason(errno);
            ::close(in);
            return false;
        }
        if (r == 0)
            break;
        // A write may take fewer bytes than asked: if 40000 of 65536 go out, the next pass starts
        // at 40000 with 25536 left.
        for (ssize_t done = 0; done < r;) {
            ssize_t w = ::write(out.Fd(), buffer + done, static_cast<size_t>(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A result of 0 sets no errno and would repeat forever, so it counts as a full disk.
            // Returning here lets the destructor of out delete the partial temporary.
            if (w <= 0) {
                error = Reason(w < 0 ? errno : ENOSPC);
                ::close(in);
                return false;
            }
            done += w;
        }
    }
    ::close(in);
    return out.Commit(error);
}

bool KxMoveFile(const std::string& from, const std::string& to, std::string& error)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // Only a move between file systems is worth copying; other rename errors are final.
    if (errno != EXDEV) {
        error = Reason(errno);
        return false;
    }
    if (!KxCopyFile(from, to, error))
        return false;
    ::unlink(from.c_str());
    return true;
}

bool KxSameFile(const std::string& a, const std::string& b)
{
    // With an error code, equivalent reports a missing file there instead of throwing, and the
    // answer is then false.
    std::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}
