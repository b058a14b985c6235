#pragma once
// The live buffer file "kdq_d_bin.buf" in the program folder: the lossless
// path of a recording. While a recording runs, the recorder appends every
// word it receives, unprocessed, behind a 48-byte header; when it stops, one
// of CBlock's loaders turns the file into the block's samples and deletes it.
// A file found at start-up is the trace of a run that ended while recording,
// and is offered for recovery (CKymaDoc::OfferLiveBufferRecovery).
//
// Copies kept as "recover.buf" (replacing an older copy):
// - with g_bDebugMode set: by every loader before it deletes the file, and by
//   CLiveBufferFile::Create before it replaces an older file;
// - whatever the switch: by the serial loader when it had to resynchronise
//   the word stream, and by every loader when the header is unusable (too
//   short, or values no recorder writes), so a damaged buffer is never lost.
//
// Layout, all little-endian: int32 format, channels, speed, averaging, eight
// int32 channel words, then the data as uint16 words in arrival order.
//
// Threads: a CLiveBufferFile is used by one thread at a time: the UI thread
// creates it before the recorder's worker starts, the worker appends, and the
// UI thread closes it after the worker has left. Each append goes straight to
// the kernel, so a reader (another thread, another process, or a loader) sees
// whole appends as soon as Append returns, and a killed program loses at most
// the append in progress. Readers must allow for a file that is still shorter
// than its header right after it was created.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct LiveBufferHeader {
    enum { kSize = 48, kChannelWords = 8 };
    // Which recorder wrote the file.
    enum { kFormatCard = 0, kFormatSerial = 1, kFormatSimulation = 2, kFormatUsb = 4 };
    // USB only: added to the channel count when every scan ends with a marker word.
    enum { kMarkerFlag = 0x10000 };

    int32_t m_nFormat = 0;
    int32_t m_nChannels = 0; // channels per scan (USB: plus kMarkerFlag)
    int32_t m_nSpeed = 0; // output samples per second per channel
    int32_t m_nAveraging = 1; // scans per output sample
    // Serial: zero offsets of channels 1-8; USB: range codes (0 = switched off).
    int32_t m_anChannelWords[kChannelWords] = {};

    void Encode(unsigned char out[kSize]) const;
    // Decodes the first n bytes (n may be below kSize; missing fields are 0).
    static LiveBufferHeader Decode(const unsigned char* bytes, size_t n);
};

// Full paths of the live buffer and of its copy.
std::string KxLiveBufferPath();
std::string KxRecoverCopyPath();
// Copies the live buffer to "recover.buf", replacing an older copy.
bool KxKeepRecoverCopy();
// Deletes the live buffer; true when it is gone.
bool KxDeleteLiveBuffer();
// The message a recorder shows when an append failed with err (errno): a
// full disk is named with its folder, other errors keep the old text.
std::string KxLiveBufferWriteMessage(int err);
// "The disk holding FOLDER is full" when error is the text of a full disk or
// an exhausted quota, else empty.
std::string KxDiskFullText(const std::string& error, const std::string& path);

// Where a loader reads the live buffer. The stop and the recovery load the
// recorder's file and may keep a copy of it; a review of a recording that is
// still running reads a file that grows meanwhile and must leave it, and the
// copy, exactly as they are.
struct KxBufferSource {
    std::string strPath;
    bool bLeaveFile = false;
    static KxBufferSource Recorder() { return {KxLiveBufferPath(), false}; }
    static KxBufferSource Review(const std::string& path) { return {path, true}; }
};

// The recorder's side: create (replacing an older file), append raw words.
class CLiveBufferFile {
public:
    CLiveBufferFile() = default;
    ~CLiveBufferFile();
    CLiveBufferFile(const CLiveBufferFile&) = delete;
    CLiveBufferFile& operator=(const CLiveBufferFile&) = delete;

    // Creates the file empty, replacing an older one; the caller writes the
    // header later with WriteHeader (the USB recorder does so).
    bool Create(const std::string& path = KxLiveBufferPath());
    // Creates the file and writes the header.
    bool Create(const LiveBufferHeader& header, const std::string& path = KxLiveBufferPath());
    bool WriteHeader(const LiveBufferHeader& header);
    // Appends bytes unchanged (the serial unit's stream); false on a write error.
    bool Append(const void* bytes, size_t n);
    // Appends 16-bit words, written little-endian.
    bool AppendWords(const uint16_t* words, size_t n);
    // Closes the file; one whose name was removed meanwhile is first written
    // back under it (see RestoreIfUnlinked).
    void Close();
    bool IsOpen() const { return m_nFile >= 0; }
    // Bytes written since Create (header included); any thread may read it.
    int64_t GetLength() const { return m_nLength.load(std::memory_order_acquire); }
    // errno of the last failed append or create (0 when none failed); for
    // the thread that appends.
    int GetLastError() const { return m_nLastError; }

private:
    bool RestoreIfUnlinked();
    int m_nFile = -1;
    int m_nLastError = 0;
    std::string m_strPath;
    std::atomic<int64_t> m_nLength {0};
};

// Read-only access that does not disturb a recorder appending to the file.
class CLiveBufferReader {
public:
    CLiveBufferReader() = default;
    ~CLiveBufferReader();
    CLiveBufferReader(const CLiveBufferReader&) = delete;
    CLiveBufferReader& operator=(const CLiveBufferReader&) = delete;

    bool Open(const std::string& path = KxLiveBufferPath());
    void Close();
    bool IsOpen() const { return m_nFile >= 0; }
    // Current length in bytes (it grows while a recorder appends); -1 when closed.
    int64_t GetLength() const;
    // Reads up to n bytes at offset; returns the bytes read (fewer at the end).
    size_t ReadAt(int64_t offset, void* buffer, size_t n) const;
    // Reads n 16-bit little-endian words starting at byte offset; returns the
    // number of whole words read.
    size_t ReadWordsAt(int64_t offset, uint16_t* words, size_t n) const;
    // False when the file holds fewer than size bytes of header.
    bool ReadHeader(LiveBufferHeader& header, size_t size = LiveBufferHeader::kSize) const;

private:
    int m_nFile = -1;
};
