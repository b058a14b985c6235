/*
 * Turns the text of a version list, or the fields of a dialog, into range-checked values, or
 * returns false with a reason in why. The file readers load the whole file into memory and pass it
 * to the text parsers, which share one routine for the one-line and four-line forms. Identities
 * from either kind of unit go through one range table, with limits chosen by a usb flag. No state
 * is kept between calls, so the functions can be called in any order.
 */
#include "acquisition/KxFirmwareFiles.h"

#include <cctype>
#include <fstream>
#include <vector>

namespace {
// White-space separated words, as the file was always scanned.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Line breaks count as plain white space: pair i is words 2*i and 2*i+1, and words after the last
// pair are ignored. Entries are stored as they pass, so when a later pair fails, the earlier ones
// in lines have already been overwritten.
bool ParsePairs(const std::string& text, KxVersionLine* lines, int count, std::string& why)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Tabs and line ends are also below 0x20, so isspace lets them through.
        if (u < 0x20 && !std::isspace(u)) {
            why = "it is not a text file";
            return false;
        }
    }
    const std::vector<std::string> words = Words(text);
    for (int i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(2 * i);
        const std::string where = count > 1 ? " on line " + std::to_string(i + 1) : std::string();
        // With four lines the last pair starts at word 6, so at least eight words are needed.
        if (words.size() < at + 2) {
            why = "a version number and its name are missing" + where;
            return false;
        }
        const std::string& number = words[at];
        int value = 0;
        for (char c : number) {
            // Testing value before the next digit is added keeps it from overflowing on a long run
            // of digits: "2560" stops at its fourth digit, because value is already 256.
            if (c < '0' || c > '9' || value > 255) {
                value = -1;
                break;
            }
            value = value * 10 + (c - '0');
        }
        // "256" gets through the loop and is refused here; "0007" is refused for its length
        // although its value is 7.
        if (value < 0 || value > 255 || number.size() > 3) {
            why = "\"" + number.substr(0, 16) + "\" is not a firmware version (0-255)" + where;
            return false;
        }
        if (words[at + 1].size() > static_cast<size_t>(kVersionWordMax)) {
            why = "the version name is too long" + where;
            return false;
        }
        lines[i].m_nVersion = value;
        lines[i].m_strWord = words[at + 1];
    }
    return true;
}

bool ReadText(const std::string& path, std::string& text, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "it cannot be opened";
        return false;
    }
    // The one byte beyond the limit tells a file of exactly 4096 bytes, which is accepted, from a
    // longer one.
    std::vector<char> buffer(kVersionFileMaxBytes + 1);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A file shorter than the buffer sets the end and fail flags on a normal read, so only bad()
    // is tested.
    if (in.bad()) {
        why = "it cannot be read";
        return false;
    }
    if (in.gcount() > kVersionFileMaxBytes) {
        why = "it is too big for a version list";
        return false;
    }
    text.assign(buffer.data(), static_cast<size_t>(in.gcount()));
    return true;
}
} // namespace

bool ParseSerialVersionText(const std::string& text, KxVersionLine& line, std::string& why)
{
    return ParsePairs(text, &line, 1, why);
}

bool ParseUsbVersionText(const std::string& text, KxVersionLine (&lines)[kVersionUsbLines], std::string& why)
{
    return ParsePairs(text, lines, kVersionUsbLines, why);
}

bool ReadSerialVersionFile(const std::string& path, KxVersionLine& line, std::string& why)
{
    std::string text;
    // When the read fails the parser is not run, so why keeps the reason given by ReadText.
    return ReadText(path, text, why) && ParseSerialVersionText(text, line, why);
}

bool ReadUsbVersionFile(const std::string& path, KxVersionLine (&lines)[kVersionUsbLines], std::string& why)
{
    std::string text;
    return ReadText(path, text, why) && ParseUsbVersionText(text, lines, why);
}

namespace {
bool IdentityInRange(const KxUnitIdentity& identity, bool usb, std::string& why)
{
    const struct {
        const char* name;
        int value, low, high;
    } fields[] = {
        {"model", identity.m_nModel, usb ? 3 : 0, 4},
        {"year", identity.m_nYear, 2000, 2255},
        {"batch", identity.m_nBatch, 0, 255},
        {"serial number", identity.m_nSerial, usb ? 0 : 100, usb ? 255 : 355},
    };
    // Fields are checked in table order and why names the first one out of range.
    for (const auto& f : fields) {
        if (f.value < f.low || f.value > f.high) {
            why = std::string("The ") + f.name + " must be from " + std::to_string(f.low) + " to "
                + std::to_string(f.high);
            return false;
        }
    }
    return true;
}

// A whole decimal number of at most six digits (no sign, no blanks inside).
bool FieldNumber(const std::string& text, int& value)
{
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    // Six digits give at most 999999, which fits an int; an empty or blank field is refused here
    // too.
    if (begin == std::string::npos || end - begin + 1 > 6)
        return false;
    value = 0;
    for (size_t i = begin; i <= end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}
} // namespace

bool SerialIdentityInRange(const KxUnitIdentity& identity, std::string& why)
{
    return IdentityInRange(identity, false, why);
}

bool UsbUnitIdentityInRange(const KxUnitIdentity& identity, std::string& why)
{
    return IdentityInRange(identity, true, why);
}

bool IdentityFromFields(int listIndex, const std::string& batch, const std::string& year2000,
    const std::string& serial, bool usb, KxUnitIdentity& identity, std::string& why)
{
    KxUnitIdentity id;
    id.m_nModel = usb ? listIndex + 3 : listIndex;
    // The value members refer into id, so the loop below fills it directly.
    const struct {
        const std::string& text;
        int& value;
        const char* name;
    } fields[] = {{batch, id.m_nBatch, "batch"}, {year2000, id.m_nYear, "year"},
        {serial, id.m_nSerial, "serial number"}};
    for (const auto& f : fields) {
        if (!FieldNumber(f.text, f.value)) {
            why = std::string("The ") + f.name + " must be a whole number";
            return false;
        }
    }
    // The year is typed as an offset: 24 becomes 2024, while a typed 2024 becomes 4024 and fails
    // the range check.
    id.m_nYear += 2000;
    if (!IdentityInRange(id, usb, why))
        return false;
    // The caller's identity is written only after every check has passed.
    identity = id;
    return true;
}
