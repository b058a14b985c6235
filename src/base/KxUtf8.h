#pragma once
// Text encodings of stored strings. Strings in recordings are bytes: the
// program keeps and writes them unchanged (UTF-8 on Linux), while files made
// on Windows hold their code page (Windows-1252), which is not UTF-8.

#include <string>

// UTF-16 (the wide-character strings some files hold) to UTF-8; unpaired
// surrogates become U+FFFD.
std::string KxUtf16ToUtf8(const std::u16string& units);

// True when bytes are well-formed UTF-8.
bool KxIsUtf8(const std::string& bytes);

// The text to show for stored bytes: the bytes themselves when they are
// UTF-8, otherwise each byte read as Windows-1252 (Latin-1 with the
// typographic characters at 0x80..0x9F), re-encoded as UTF-8. Display only;
// the stored bytes stay as they are.
std::string KxTextForDisplay(const std::string& bytes);
