#include "model/files/KxArchive.h"
#include "base/KxUtf8.h"

#include <gtest/gtest.h>

namespace {
std::string Stored(void (*fill)(CKxArchive&))
{
    std::string bytes;
    CKxArchive ar = CKxArchive::StoreToMemory(&bytes);
    fill(ar);
    return bytes;
}
} // namespace

TEST(Archive, NumbersAreLittleEndian)
{
    std::string bytes = Stored([](CKxArchive& ar) {
        ar.PutInt32(-2);
        ar.PutFloat(1.0f);
        ar.PutDouble(-1.0);
    });
    EXPECT_EQ(bytes,
        std::string("\xFE\xFF\xFF\xFF"
                    "\x00\x00\x80\x3F"
                    "\x00\x00\x00\x00\x00\x00\xF0\xBF",
            16));
    CKxArchive in = CKxArchive::LoadFromMemory(bytes.data(), bytes.size());
    EXPECT_EQ(in.GetInt32(), -2);
    EXPECT_EQ(in.GetFloat(), 1.0f);
    EXPECT_EQ(in.GetDouble(), -1.0);
    EXPECT_EQ(in.Remaining(), 0);
}

// Length prefixes: one byte below 255, three bytes below 65534 (0xFFFE would
// announce a wide string), seven bytes from there on.
TEST(Archive, StringLengthForms)
{
    struct Case {
        size_t length;
        size_t prefix;
    } cases[] = {{0, 1}, {1, 1}, {254, 1}, {255, 3}, {65533, 3}, {65534, 7}, {65535, 7}, {70000, 7}};
    for (const Case& c : cases) {
        std::string text(c.length, 'a');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        std::string bytes;
        CKxArchive out = CKxArchive::StoreToMemory(&bytes);
        out.PutString(text);
        EXPECT_EQ(bytes.size(), c.prefix + c.length) << "length " << c.length;
        CKxArchive in = CKxArchive::LoadFromMemory(bytes.data(), bytes.size());
        EXPECT_EQ(in.GetString(), text) << "length " << c.length;
        EXPECT_EQ(in.Remaining(), 0);
    }
}

TEST(Archive, SampleCountForms)
{
    struct Case {
        size_t count;
        size_t prefix;
    } cases[] = {{0, 2}, {65534, 2}, {65535, 6}, {65536, 6}};
    for (const Case& c : cases) {
        std::vector<uint16_t> values(c.count);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<uint16_t>(i * 31);
        std::string bytes;
        CKxArchive out = CKxArchive::StoreToMemory(&bytes);
        out.PutSamples(values);
        ASSERT_EQ(bytes.size(), c.prefix + 2 * c.count) << "count " << c.count;
        if (c.prefix == 6) {
            EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFF");
        }
        std::vector<uint16_t> back {1, 2, 3};
        CKxArchive in = CKxArchive::LoadFromMemory(bytes.data(), bytes.size());
        in.GetSamples(back);
        EXPECT_EQ(back, values);
    }
}

TEST(Archive, WideStringsAreReadAsUtf8)
{
    // 0xFF 0xFFFE, then the length in characters and UTF-16 code units: "Aµ😀".
    std::string bytes("\xFF\xFE\xFF\x04"
                      "A\x00\xB5\x00\x3D\xD8\x00\xDE",
        12);
    CKxArchive in = CKxArchive::LoadFromMemory(bytes.data(), bytes.size());
    EXPECT_EQ(in.GetString(), "A\xC2\xB5\xF0\x9F\x98\x80");
    // A long wide string takes the three-byte length after the marker.
    std::string wide("\xFF\xFE\xFF\xFF\x2C\x01", 6);
    for (int i = 0; i < 300; ++i)
        wide += std::string("b\x00", 2);
    CKxArchive in2 = CKxArchive::LoadFromMemory(wide.data(), wide.size());
    EXPECT_EQ(in2.GetString(), std::string(300, 'b'));
}

// Text is written in the format's single-byte code page (Windows-1252)
// whenever it fits, else in the wide form; both read back as UTF-8.
TEST(Archive, TextsTakeTheSingleByteFormWhereTheyFitAndTheWideFormElse)
{
    struct Case {
        const char* name;
        std::string text; // as the program holds it
        std::string bytes; // as stored
    };
    const Case cases[] = {
        {"ASCII", "ECG",
            std::string("\x03"
                        "ECG",
                4)},
        {"a mark with an accent", "drug in \xC3\xA9",
            std::string("\x09"
                        "drug in \xE9",
                10)},
        {"units with a degree sign",
            "\xC2\xB0"
            "C",
            std::string("\x02\xB0"
                        "C",
                3)},
        {"typographic characters of 0x80-0x9F", "\xE2\x82\xAC \xE2\x80\x93", std::string("\x03\x80 \x96", 4)},
        {"a character outside the code page", "\xCE\x94p", std::string("\xFF\xFE\xFF\x02\x94\x03p\x00", 8)},
        {"one such character makes the whole text wide", "\xC3\xA9\xCE\xA9",
            std::string("\xFF\xFE\xFF\x02\xE9\x00\xA9\x03", 8)},
        {"beyond the basic plane", "\xF0\x9F\x98\x80", std::string("\xFF\xFE\xFF\x02\x3D\xD8\x00\xDE", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        CKxArchive out = CKxArchive::StoreToMemory(&bytes);
        out.PutString(c.text);
        EXPECT_EQ(bytes, c.bytes);
        CKxArchive in = CKxArchive::LoadFromMemory(bytes.data(), bytes.size());
        EXPECT_EQ(in.GetString(), c.text);
        EXPECT_EQ(in.Remaining(), 0);
    }
    // A long wide text takes the three-byte length after the marker.
    std::string bytes;
    CKxArchive out = CKxArchive::StoreToMemory(&bytes);
    std::string omegas;
    for (int i = 0; i < 300; ++i)
        omegas += "\xCE\xA9";
    out.PutString(omegas);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE\xFF\xFF\x2C\x01", 6));
    EXPECT_EQ(bytes.size(), 6u + 600u);
}

// Files of earlier builds hold UTF-8 in the single-byte form, beside the
// Windows-1252 text of files made elsewhere: both read as the text they
// meant, and are stored again in the code page.
TEST(Archive, SingleByteTextOfEitherEncodingReadsAsItsText)
{
    const std::string mixed = std::string("\x0A"
                                          "drug in \xC3\xA9"
                                          "\x05"
                                          "caf\xE9!",
        17);
    CKxArchive in = CKxArchive::LoadFromMemory(mixed.data(), mixed.size());
    const std::string a = in.GetString(), b = in.GetString();
    EXPECT_EQ(a, "drug in \xC3\xA9");
    EXPECT_EQ(b, "caf\xC3\xA9!");
    std::string bytes;
    CKxArchive out = CKxArchive::StoreToMemory(&bytes);
    out.PutString(a);
    out.PutString(b);
    EXPECT_EQ(bytes,
        std::string("\x09"
                    "drug in \xE9"
                    "\x05"
                    "caf\xE9!",
            16));
    // Bytes that are not UTF-8 (text taken from an old settings file) are
    // already the code page's: written unchanged.
    std::string raw;
    CKxArchive rawOut = CKxArchive::StoreToMemory(&raw);
    rawOut.PutString("Temp \xB0");
    EXPECT_EQ(raw, std::string("\x06Temp \xB0", 7));
}

// Counts are checked against the bytes left before anything is allocated.
TEST(Archive, ClaimsBeyondTheEndAreRefused)
{
    const std::string cases[] = {
        std::string("\x05"
                    "abcd",
            5), // text one byte short
        std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7), // 2 GB text
        std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7), // 8-byte length
        std::string("\xFF\xFE\xFF\x02"
                    "a\x00",
            6), // wide text of 2 characters with room for 1
        std::string("\xFF", 1), // prefix cut short
    };
    for (const std::string& bytes : cases) {
        CKxArchive in = CKxArchive::LoadFromMemory(bytes.data(), bytes.size());
        EXPECT_THROW(in.GetString(), CKxArchiveException);
    }
    const std::string sampleCases[] = {
        std::string("\x03\x00\x01\x00\x02\x00", 6), // 3 samples, room for 2
        std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x01\x00", 8), // 4 G samples
        std::string("\xFF\xFF\x00", 3), // long count cut short
    };
    for (const std::string& bytes : sampleCases) {
        std::vector<uint16_t> values;
        CKxArchive in = CKxArchive::LoadFromMemory(bytes.data(), bytes.size());
        EXPECT_THROW(in.GetSamples(values), CKxArchiveException);
    }
    std::string four(4, '\0');
    CKxArchive in = CKxArchive::LoadFromMemory(four.data(), four.size());
    EXPECT_THROW(in.RequireRecords(1, 5, "marks"), CKxArchiveException);
    EXPECT_THROW(in.RequireRecords(-1, 1, "marks"), CKxArchiveException);
    EXPECT_NO_THROW(in.RequireRecords(2, 2, "marks"));
    in.GetInt32();
    EXPECT_THROW(in.GetByte(), CKxArchiveException);
}

TEST(Utf8, DisplayTextFallsBackToWindows1252)
{
    EXPECT_EQ(KxTextForDisplay("caf\xC3\xA9"), "caf\xC3\xA9"); // UTF-8 stays
    EXPECT_EQ(KxTextForDisplay("caf\xE9"), "caf\xC3\xA9"); // Latin-1 é
    EXPECT_EQ(KxTextForDisplay("5 \x80"), "5 \xE2\x82\xAC"); // Windows-1252 euro sign
    EXPECT_EQ(KxTextForDisplay("\xC0\x80"), "\xC3\x80\xE2\x82\xAC"); // overlong form is not UTF-8
    EXPECT_FALSE(KxIsUtf8("\xED\xA0\x80")); // surrogate
    EXPECT_EQ(KxUtf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD"); // unpaired surrogate
}
