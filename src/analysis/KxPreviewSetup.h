#pragma once
// What the Preview command takes from the document: whether the data source
// can be previewed (0 card, 1 serial unit, 4 USB unit), the channels that
// can be stepped through, and the 16 channel titles.
//
// Threads: UI thread (the document's).

#include <string>
#include <vector>

class CKymaDoc;

bool PreviewSourceSupported(int dataSource);
// The document's channel count, within 1 .. 16.
int PreviewChannelCount(const CKymaDoc& doc);
// All "Not Used"; with a current block its shown channels' titles, without
// one the template block's titles for all 16.
std::vector<std::string> PreviewChannelTitles(CKymaDoc& doc);
