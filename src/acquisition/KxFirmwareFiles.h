#pragma once
// The update folder's version list and the identity a unit is given back
// after its firmware update, as checked values. The update check writes
// version.txt; it is read whole and bounded, and refused (naming why)
// before a unit is touched.
//
// version.txt: the serial units read its first number (their firmware
// version) and the word after it; the USB unit reads four "number word"
// lines, the first number being the version written into its identity.
//
// Threads: plain functions, any thread.

#include <string>

enum {
    kVersionFileMaxBytes = 4096, // a handful of short lines
    kVersionWordMax = 64,
    kVersionUsbLines = 4,
};

struct KxVersionLine {
    int m_nVersion = 0; // 0-255: a unit keeps its firmware version in a byte
    std::string m_strWord;
};

// The first line: a version and a word. False with why when the text is not.
bool ParseSerialVersionText(const std::string& text, KxVersionLine& line, std::string& why);
// Four lines of a version and a word each.
bool ParseUsbVersionText(const std::string& text, KxVersionLine (&lines)[kVersionUsbLines], std::string& why);
// The same from the file; a missing, unreadable or oversized file is refused.
bool ReadSerialVersionFile(const std::string& path, KxVersionLine& line, std::string& why);
bool ReadUsbVersionFile(const std::string& path, KxVersionLine (&lines)[kVersionUsbLines], std::string& why);

// The identity the update writes back: model number, year, batch, serial.
struct KxUnitIdentity {
    int m_nModel = 0;
    int m_nYear = 2000;
    int m_nBatch = 1;
    int m_nSerial = 100;
};

// A serial unit stores '0' + model, year - 2000, batch and serial - 100 in
// bytes: models 0-4, years 2000-2255, batches 0-255, serials 100-355.
bool SerialIdentityInRange(const KxUnitIdentity& identity, std::string& why);
// A USB unit keeps the serial number itself in a byte: 0-255.
bool UsbUnitIdentityInRange(const KxUnitIdentity& identity, std::string& why);

// The "Serial Number" dialog's fields as typed: the list index (the model
// number; a USB unit's list starts at model 3), batch, year - 2000 and the
// serial number. False with why when a field is not a whole number in range.
bool IdentityFromFields(int listIndex, const std::string& batch, const std::string& year2000,
    const std::string& serial, bool usb, KxUnitIdentity& identity, std::string& why);
