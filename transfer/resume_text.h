#pragma once
// The texts of a resumed transfer: the Content-Range of a 206 answer, the
// validator (ETag or Last-Modified) that goes back to the server in
// If-Range, and the record kept beside a partial pack between runs. All of
// them come from outside (a server, or a file in a folder that others may
// write), so each is read strictly and bounded. Pure: no system calls.

#include <cstdint>
#include <string>

namespace transfer {

// "bytes FIRST-LAST/COMPLETE" with plain ASCII digits, each fitting 32 bits,
// FIRST <= LAST < COMPLETE.
struct ContentRange {
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t complete = 0;
};
bool ParseContentRange(const std::wstring& text, ContentRange* range);

// The most characters a validator may have.
constexpr std::size_t kMaxValidatorChars = 128;

// A validator that may be sent back: a strong ETag (a quoted string without
// the "W/" of a weak one, which If-Range may not carry) or a date as
// Last-Modified gives it; printable ASCII only (no line breaks, so it
// cannot add a header of its own), at most kMaxValidatorChars.
bool IsSendableValidator(const std::wstring& text);

// What is known of a partial pack: the URL it came from, the validator of
// the answer it came in, the whole body's length and how many of its first
// bytes are held.
struct PartialRecord {
  std::wstring url;
  std::wstring validator;
  uint32_t total = 0;
  uint32_t held = 0;
};

// The most bytes a record may have.
constexpr std::size_t kMaxPartialRecordBytes = 4096;

// The record as lines of ASCII; false (nothing to keep) when the URL or the
// validator is not printable ASCII or held is not below total.
bool FormatPartialRecord(const PartialRecord& record, std::string* text);

// Reads a record that FormatPartialRecord wrote, and nothing else: its
// lines in order, each value printable ASCII, a sendable validator, numbers
// of plain digits, 0 < held < total, at most kMaxPartialRecordBytes.
bool ParsePartialRecord(const std::string& text, PartialRecord* record);

}  // namespace transfer
