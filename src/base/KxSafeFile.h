#pragma once
// Replacing a file without ever destroying the previous one: the new bytes
// go to a temporary file in the same folder, which is synced to disk and then
// renamed over the target. A crash or a full disk leaves the old file intact;
// at worst a hidden ".name.XXXXXX" temporary remains.

#include <string>

class CKxSafeFile {
public:
    CKxSafeFile() = default;
    ~CKxSafeFile(); // abandons an uncommitted temporary
    CKxSafeFile(const CKxSafeFile&) = delete;
    CKxSafeFile& operator=(const CKxSafeFile&) = delete;

    // Creates the temporary beside path (beside the file a symbolic link
    // names). An existing target's permissions carry over; a read-only
    // target is refused.
    bool Open(const std::string& path, std::string& error);
    int Fd() const { return m_fd; }
    // Syncs, closes and renames the temporary over the target.
    bool Commit(std::string& error);
    void Abandon();

private:
    int m_fd = -1;
    std::string m_strTarget;
    std::string m_strTemp;
};

// Creates a new, empty temporary ".name.XXXXXX" beside target and returns
// it open for writing, its name in temp. It has the permissions any new file
// gets (0666 less the umask), or the target's when that is a regular file:
// a rename over the target keeps the temporary's. -1 with errno set (EEXIST
// when no name was free) when it cannot be made.
int KxCreateTempBeside(const std::string& target, std::string& temp);

// Copies a file through CKxSafeFile (overwriting to).
bool KxCopyFile(const std::string& from, const std::string& to, std::string& error);
// Moves a file: a rename, or a copy and delete across file systems. The
// source stays where it was when the copy fails.
bool KxMoveFile(const std::string& from, const std::string& to, std::string& error);
// True when both names exist and are the same file (links, "./" and the like).
bool KxSameFile(const std::string& a, const std::string& b);
