#pragma once
// Fixtures shared by the recording-file tests.

#include "model/CKymaDoc.h"

#include <gtest/gtest.h>
#include <string>

// A recording with three blocks (2, 3 and 1 channels), calibrations, marker
// samples, four marks, a full stimulator record and odd display values.
void MakeRecording(CKymaDoc& doc);
// The document's file bytes, written by its own Serialize.
std::string StoreBytes(CKymaDoc& doc);
// Reads bytes into doc with Serialize; returns the exception text, empty on success.
std::string LoadBytes(CKymaDoc& doc, const std::string& bytes);
// Runs the independent Python writer into folder; false if it failed.
bool WriteIndependentRecordings(const std::string& folder);
// Equal bytes, or where the first difference lies (without printing megabytes).
::testing::AssertionResult SameBytes(const std::string& a, const std::string& b);
