#pragma once
// Reads rich text (RTF) into journal text: paragraphs, line breaks, tabs,
// bold, italic, underline, fonts and sizes, colours, escaped characters,
// "\uN" characters with their fallbacks, and 8-bit text in the code page of
// the document or of its font's character set. Everything else an editor
// writes (style sheets, document information, pictures, fields' code, list
// tables, ignorable destinations) is skipped.
//
// The reader never fails on content: damaged or truncated input (unbalanced
// braces, a cut-off control word) gives the text that could be recognised.
// Its work is bounded by the input size. Any thread.

#include "model/files/CJournalText.h"

#include <string>

// True when bytes begin as a rich-text file ("{\rtf", leading blanks allowed).
bool KxIsRtf(const std::string& bytes);

// A font name as a font table can hold it: without control characters,
// without ";" (which ends an entry and has no escape there), without blanks
// around it.
std::string KxCleanFontName(const std::string& name);

CJournalText KxReadRtf(const std::string& bytes);
