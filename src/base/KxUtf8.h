#pragma once
// Text encodings of stored strings. The program keeps text as UTF-8; files
// made on Windows hold their code page (Windows-1252), which is not UTF-8, or
// UTF-16 where the text does not fit the code page.

#include <string>

// UTF-16 (the wide-character strings some files hold) to UTF-8; unpaired
// surrogates become U+FFFD.
std::string KxUtf16ToUtf8(const std::u16string& units);

// True when bytes are well-formed UTF-8.
bool KxIsUtf8(const std::string& bytes);

// The text of stored single-byte bytes: the bytes themselves when they are
// UTF-8 (earlier builds of this program stored its UTF-8 unchanged),
// otherwise each byte read as Windows-1252 (Latin-1 with the typographic
// characters at 0x80..0x9F), re-encoded as UTF-8.
std::string KxTextForDisplay(const std::string& bytes);

// UTF-8 to UTF-16; bytes that are not UTF-8 are taken as Windows-1252.
std::u16string KxUtf8ToUtf16(const std::string& text);

// The Windows-1252 bytes of a UTF-8 text. False when the text holds a
// character the code page lacks (out is then unspecified); bytes that are not
// UTF-8 are taken as Windows-1252 already and kept unchanged.
bool KxUtf8ToCp1252(const std::string& text, std::string& out);
