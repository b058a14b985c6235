#pragma once
// The byte layer of the recording file: little-endian int32, float32 and
// float64, length-prefixed strings (single-byte, or wide) and counted arrays of 16-bit
// samples, with no tags or padding.
//
// Loading is bounds-checked: every count is compared with the bytes left
// before anything is allocated, and a file that ends early or claims more
// than it holds raises CKxArchiveException. Nothing else is thrown; the
// exception stays inside the file layer (the document's reader catches it).
//
// One archive is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CKxArchiveException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CKxArchive {
public:
    // Loads from bytes in memory (not copied; they must outlive the archive).
    static CKxArchive LoadFromMemory(const void* data, size_t size);
    // Loads from an open file of the given length (the descriptor is not owned).
    static CKxArchive LoadFromFile(int fd, int64_t size);
    // Stores into a string (appended).
    static CKxArchive StoreToMemory(std::string* out);
    // Stores into an open file (the descriptor is not owned). Call Flush()
    // before closing it.
    static CKxArchive StoreToFile(int fd);

    CKxArchive(CKxArchive&&) noexcept;
    CKxArchive& operator=(CKxArchive&&) noexcept;
    ~CKxArchive();

    bool IsStoring() const { return m_bStoring; }
    bool IsLoading() const { return !m_bStoring; }

    // --- Storing --------------------------------------------------------
    void PutByte(uint8_t v);
    void PutUInt16(uint16_t v);
    void PutUInt32(uint32_t v);
    void PutInt32(int32_t v) { PutUInt32(static_cast<uint32_t>(v)); }
    void PutFloat(float v);
    void PutDouble(double v);
    // A UTF-8 text: 1-, 3- or 7-byte length, then its Windows-1252 bytes;
    // a text the code page cannot hold takes the wide form (the marker, the
    // length, UTF-16 units). Bytes that are not UTF-8 are written unchanged.
    void PutString(const std::string& text);
    // 2- or 6-byte count, then the samples.
    void PutSamples(const std::vector<uint16_t>& samples);
    // Writes out what is buffered; throws when the file cannot take it.
    void Flush();

    // --- Loading --------------------------------------------------------
    uint8_t GetByte();
    uint16_t GetUInt16();
    uint32_t GetUInt32();
    int32_t GetInt32() { return static_cast<int32_t>(GetUInt32()); }
    float GetFloat();
    double GetDouble();
    // The text as UTF-8: single-byte text is Windows-1252 (or UTF-8, as
    // earlier builds wrote it), wide text UTF-16.
    std::string GetString();
    void GetSamples(std::vector<uint16_t>& samples);
    // Bytes not yet read, and the offset of the next one.
    int64_t Remaining() const { return m_nSize - m_nPos; }
    int64_t Position() const { return m_nPos; }
    // Throws unless count records of at least minBytes each can still follow.
    void RequireRecords(int64_t count, int64_t minBytes, const char* what);

private:
    CKxArchive() = default;
    void Read(void* dst, size_t n, const char* what);
    void Write(const void* src, size_t n);
    void PutLength(size_t n);
    void WriteOut(const void* src, size_t n);
    bool Refill();
    uint64_t GetLength(const char* what);
    [[noreturn]] void Fail(const std::string& text) const;

    bool m_bStoring = false;
    int m_fd = -1;
    // Loading: the whole input (memory) or a window of the file.
    const uint8_t* m_pData = nullptr;
    size_t m_nDataSize = 0; // bytes valid in m_pData
    size_t m_nDataPos = 0; // next byte of m_pData
    int64_t m_nSize = 0; // total input length
    int64_t m_nPos = 0; // bytes consumed
    std::unique_ptr<uint8_t[]> m_buffer;
    // Storing.
    std::string* m_pOut = nullptr;
    std::vector<uint8_t> m_outBuffer;
};
