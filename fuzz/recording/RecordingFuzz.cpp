#include "model/CKymaDoc.h"
#include "model/files/KxArchive.h"
#include "base/KxGlobals.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
// Reads bytes into a fresh document; false when they are refused.
bool Load(CKymaDoc& doc, const void* data, size_t size)
{
    try {
        CKxArchive ar = CKxArchive::LoadFromMemory(data, size);
        doc.Serialize(ar);
    } catch (const CKxArchiveException&) {
        return false;
    }
    return g_nFileVersion <= CKymaDoc::kFileVersion;
}

std::string Store(CKymaDoc& doc)
{
    std::string bytes;
    CKxArchive ar = CKxArchive::StoreToMemory(&bytes);
    doc.Serialize(ar);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CKymaDoc doc;
    if (!Load(doc, data, size))
        return 0;
    // What was accepted is written as version 11 and then reads back to the
    // same bytes.
    std::string first = Store(doc);
    CKymaDoc again;
    if (!Load(again, first.data(), first.size()))
        std::abort();
    if (Store(again) != first)
        std::abort();
    return 0;
}
