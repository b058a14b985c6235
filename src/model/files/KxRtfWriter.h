#pragma once
// Writes journal text as rich text (RTF 1.x, ANSI code page 1252) that word
// processors open with its text and formats: one group per formatted run,
// "\par" between paragraphs, "\line" for line breaks, every character
// outside ASCII as "\uN" followed by its Windows-1252 byte (or "?") for
// readers without Unicode. KxReadRtf reads it back to the same runs.
// Invalid UTF-8 in a run is written as U+FFFD. Any thread.

#include "model/files/CJournalText.h"

#include <string>

std::string KxWriteRtf(const CJournalText& text);
