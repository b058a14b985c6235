#include "model/livebuffer/CLiveBufferFile.h"

#include "base/KxGlobals.h"
#include "base/KxLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Decides whether words can be moved to and from disk as they lie in memory or need their bytes
// arranged one by one.
constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

void PutInt32(unsigned char* p, int32_t v)
{
    // Shifting the unsigned form keeps negative values well defined: -2 is stored as FE FF FF FF.
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

int32_t GetInt32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8
        | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(u);
}

// Writes all n bytes, resuming after interruptions and partial writes;
// returns the bytes that reached the file, and errno in err when fewer did.
size_t WriteAll(int fd, const void* bytes, size_t n, int& err)
{
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0) {
            // A signal arrived before anything was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(w);
    }
    return done;
}
} // namespace

void LiveBufferHeader::Encode(unsigned char out[kSize]) const
{
    PutInt32(out + 0, m_nFormat);
    PutInt32(out + 4, m_nChannels);
    PutInt32(out + 8, m_nSpeed);
    PutInt32(out + 12, m_nAveraging);
    // The eight words fill bytes 16 to 47, which ends exactly at kSize; another field or word
    // needs a larger kSize.
    for (int i = 0; i < kChannelWords; ++i)
        PutInt32(out + 16 + 4 * i, m_anChannelWords[i]);
}

LiveBufferHeader LiveBufferHeader::Decode(const unsigned char* bytes, size_t n)
{
    // The zeroed copy lets a short header decode without reading past bytes: with n = 20 the first
    // channel word is real and the other seven are 0.
    unsigned char full[kSize] = {};
    std::memcpy(full, bytes, n < static_cast<size_t>(kSize) ? n : static_cast<size_t>(kSize));
    LiveBufferHeader h;
    h.m_nFormat = GetInt32(full + 0);
    h.m_nChannels = GetInt32(full + 4);
    h.m_nSpeed = GetInt32(full + 8);
    h.m_nAveraging = GetInt32(full + 12);
    for (int i = 0; i < kChannelWords; ++i)
        h.m_anChannelWords[i] = GetInt32(full + 16 + 4 * i);
    return h;
}

std::string KxLiveBufferPath()
{
    return KxProgramFile("\\kdq_d_bin.buf");
}

std::string KxRecoverCopyPath()
{
    return KxProgramFile("\\recover.buf");
}

bool KxKeepRecoverCopy()
{
    // With an error code the copy reports failure through the return value instead of throwing.
    std::error_code ec;
    std::filesystem::copy_file(
        KxLiveBufferPath(), KxRecoverCopyPath(), std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

bool KxDeleteLiveBuffer()
{
    // A file that was already absent counts as deleted. errno is consulted only after unlink has
    // failed, so a stale value cannot matter.
    return ::unlink(KxLiveBufferPath().c_str()) == 0 || errno == ENOENT;
}

std::string KxDiskFullText(const std::string& error, const std::string& path)
{
    // The match is on the message text, so error must be strerror's wording under the locale in
    // force now.
    if (error != std::strerror(ENOSPC) && error != std::strerror(EDQUOT))
        return std::string();
    std::string folder = std::filesystem::path(path).parent_path().string();
    return "The disk holding " + (folder.empty() ? std::string(".") : folder) + " is full";
}

std::string KxLiveBufferWriteMessage(int err)
{
    std::string full = KxDiskFullText(std::strerror(err), KxLiveBufferPath());
    if (full.empty())
        return " Error : RecordOstrandData:  Read Data";
    return " " + full + ": the recording was stopped.\n The samples recorded so far are kept in "
        + KxLiveBufferPath()
        + ";\n if the backup cannot be written either, save the recording on another disk\n"
        + " with File > Save As, or free some space: the next start offers the samples again.";
}

// --- CLiveBufferFile -------------------------------------------------------

CLiveBufferFile::~CLiveBufferFile()
{
    Close();
}

bool CLiveBufferFile::Create(const std::string& path)
{
    Close();
    if (g_bDebugMode.load() && path == KxLiveBufferPath() && ::access(path.c_str(), F_OK) == 0)
        KxKeepRecoverCopy();
    // Read access too, for RestoreIfUnlinked.
    m_nFile = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    m_nLastError = m_nFile < 0 ? errno : 0;
    m_strPath = m_nFile >= 0 ? path : std::string();
    m_nLength.store(0, std::memory_order_release);
    return m_nFile >= 0;
}

bool CLiveBufferFile::Create(const LiveBufferHeader& header, const std::string& path)
{
    // If only the header write fails, the result is false but the file stays open until Close, the
    // next Create or the destructor.
    return Create(path) && WriteHeader(header);
}

bool CLiveBufferFile::WriteHeader(const LiveBufferHeader& header)
{
    unsigned char bytes[LiveBufferHeader::kSize];
    header.Encode(bytes);
    // One write, so a reader sees either no header or all of it.
    return Append(bytes, sizeof bytes);
}

bool CLiveBufferFile::Append(const void* bytes, size_t n)
{
    if (m_nFile < 0)
        return false;
    // An empty append succeeds only on an open file, and leaves the length and last error as they
    // were.
    if (n == 0)
        return true;
    size_t written = WriteAll(m_nFile, bytes, n, m_nLastError);
    // Count what reached the file even after an error, so the length stays true.
    m_nLength.store(
        m_nLength.load(std::memory_order_relaxed) + static_cast<int64_t>(written), std::memory_order_release);
    return written == n;
}

bool CLiveBufferFile::AppendWords(const uint16_t* words, size_t n)
{
    if (kLittleEndianHost)
        return Append(words, n * sizeof(uint16_t));
    // The buffer holds 2048 words, so 5000 words go out as 2048, 2048 and 904. Each piece is its
    // own Append: after a failure, the earlier pieces stay in the file and in the length.
    unsigned char chunk[4096];
    while (n > 0) {
        size_t k = n < sizeof chunk / 2 ? n : sizeof chunk / 2;
        for (size_t i = 0; i < k; ++i) {
            chunk[2 * i] = static_cast<unsigned char>(words[i]);
            chunk[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
        }
        if (!Append(chunk, 2 * k))
            return false;
        words += k;
        n -= k;
    }
    return true;
}

// The file lost its name while open (its folder or the file itself removed
// while recording): its samples live on only in this descriptor. They are
// written back under the name, the folder made again if need be, so the stop
// loads them and a later start can recover them. False when that failed.
bool CLiveBufferFile::RestoreIfUnlinked()
{
    struct stat st;
    if (m_nFile < 0 || ::fstat(m_nFile, &st) != 0 || st.st_nlink > 0 || m_strPath.empty())
        return true;
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(m_strPath).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    const int out = ::open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    int err = ok ? 0 : errno;
    std::vector<unsigned char> chunk(1 << 20);
    for (off_t at = 0; ok;) {
        const ssize_t got = ::pread(m_nFile, chunk.data(), chunk.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            err = ok ? 0 : errno;
            break;
        }
        ok = WriteAll(out, chunk.data(), static_cast<size_t>(got), err) == static_cast<size_t>(got);
        at += got;
    }
    if (out >= 0 && ::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok)
        WriteLogF("Live buffer %s was removed while recording; written back\n", m_strPath.c_str());
    else
        WriteLogF("Live buffer %s was removed while recording and cannot be written back: %s\n",
            m_strPath.c_str(), std::strerror(err));
    return ok;
}

void CLiveBufferFile::Close()
{
    if (m_nFile >= 0) {
        RestoreIfUnlinked();
        ::close(m_nFile);
    }
    m_nFile = -1;
}

// --- CLiveBufferReader -----------------------------------------------------

CLiveBufferReader::~CLiveBufferReader()
{
    Close();
}

bool CLiveBufferReader::Open(const std::string& path)
{
    Close();
    m_nFile = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_nFile < 0)
        return false;
    struct stat st;
    // A folder of that name opens too, but is no buffer.
    if (::fstat(m_nFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    return true;
}

void CLiveBufferReader::Close()
{
    if (m_nFile >= 0)
        ::close(m_nFile);
    m_nFile = -1;
}

int64_t CLiveBufferReader::GetLength() const
{
    struct stat st;
    if (m_nFile < 0 || ::fstat(m_nFile, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

size_t CLiveBufferReader::ReadAt(int64_t offset, void* buffer, size_t n) const
{
    if (m_nFile < 0 || offset < 0)
        return 0;
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        // pread takes its offset explicitly and moves no file position, so reads can come in any
        // order.
        ssize_t r
            = ::pread(m_nFile, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Zero means the end of the file; without this exit the loop would never finish on a short
        // file.
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    return done;
}

size_t CLiveBufferReader::ReadWordsAt(int64_t offset, uint16_t* words, size_t n) const
{
    // The division drops an odd last byte: 7 bytes read count as 3 words.
    size_t got = ReadAt(offset, words, n * sizeof(uint16_t)) / sizeof(uint16_t);
    if (!kLittleEndianHost) {
        for (size_t i = 0; i < got; ++i) {
            // The conversion is done in place, which works because both bytes are read before the
            // word over them is replaced.
            const unsigned char* b = reinterpret_cast<const unsigned char*>(words + i);
            words[i] = static_cast<uint16_t>(b[0] | b[1] << 8);
        }
    }
    return got;
}

bool CLiveBufferReader::ReadHeader(LiveBufferHeader& header, size_t size) const
{
    unsigned char bytes[LiveBufferHeader::kSize] = {};
    if (size > sizeof bytes)
        size = sizeof bytes;
    // On a short file the caller's header keeps its previous contents.
    if (ReadAt(0, bytes, size) < size)
        return false;
    header = LiveBufferHeader::Decode(bytes, size);
    return true;
}
