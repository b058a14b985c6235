#pragma once
// The journal file beside a recording: read as rich text (a file that is
// not rich text is taken as plain text, an empty file as an empty journal),
// written through CKxSafeFile, so a failed save leaves the previous journal
// whole. Any thread; each call opens and closes the file.

#include "model/files/CJournalText.h"

#include <string>

enum class KxJournalLoad {
    Ok,
    Missing, // no file of that name
    CannotRead // it exists but cannot be read; it must not be overwritten
};

class CJournalFile {
public:
    static KxJournalLoad Load(const std::string& path, CJournalText& text, std::string& error);
    static bool Save(const std::string& path, const CJournalText& text, std::string& error);
    // Makes an empty journal where there is none; an existing file is left
    // untouched (true).
    static bool Create(const std::string& path, std::string& error);
    // The journal that bytes hold, in the rules of Load.
    static CJournalText FromBytes(const std::string& bytes);
};
