// Any bytes as the record beside a partial pack, which, without elevation,
// lies where others may write. A record taken holds only what may go back
// to the server (a validator of one plain line) and numbers in order, and
// reads back the same once written again; any bytes as a Content-Range
// taken give a range in order.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/wide_text.h"
#include "transfer/resume_text.h"

namespace {

using fuzzcheck::Require;

void CheckRecord(const std::string& text) {
  transfer::PartialRecord record;
  if (!transfer::ParsePartialRecord(text, &record)) return;
  Require(transfer::IsSendableValidator(record.validator), "a record taken has a sendable validator");
  Require(record.held > 0 && record.held < record.total, "a record taken holds a start of its whole");
  for (wchar_t c : record.url) Require(c >= 0x20 && c <= 0x7E, "a record taken names a URL of plain text");
  std::string again;
  Require(transfer::FormatPartialRecord(record, &again), "a record taken can be written");
  transfer::PartialRecord reread;
  Require(transfer::ParsePartialRecord(again, &reread), "a record written reads back");
  Require(reread.url == record.url && reread.validator == record.validator && reread.total == record.total &&
              reread.held == record.held,
          "a record reads back as written");
}

void CheckRange(const std::wstring& text) {
  transfer::ContentRange range;
  if (!transfer::ParseContentRange(text, &range)) return;
  Require(range.first <= range.last && range.last < range.complete, "a range taken is in order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckRecord(bytes);
  CheckRange(fuzztext::FromUtf8(data, size));
  return 0;
}
