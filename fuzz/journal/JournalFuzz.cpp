#include "model/files/CJournalFile.h"
#include "model/files/KxRtfReader.h"
#include "model/files/KxRtfWriter.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // As the journal view loads a file: rich text, or else plain text.
    CJournalText text = CJournalFile::FromBytes(bytes);
    std::string written = KxWriteRtf(text);
    CJournalText again = KxReadRtf(written);
    if (again != text)
        std::abort();
    if (KxWriteRtf(again) != written)
        std::abort();
    // The reader on its own, also for bytes that do not begin as rich text.
    KxReadRtf(bytes);
    return 0;
}
