#pragma once
// The text of the program set's journal: what a replacement of program
// files is about to do, written before its first move, and each step it
// completes, added as it goes. Pure text work (no windows.h), so the format
// builds and is tested natively too; replacement_journal.h writes and reads
// the file.
//
// One line per record, fields separated by tabs (which no Windows path
// holds), each line ending in "\n":
//   orbil program set journal 1
//   file <old> <new> <installed path> <backup path> <new file path>   (one per file, in replacement order)
//   plan <number of files> <crc>        the CRC-32 of every character above
//   moved <i> <crc>                     file i was moved into place
//   deferred <i> <crc>                  file i could not be replaced: the set waits for the restart
//   scheduled <i> <crc>                 file i is to be replaced at the next restart
// <old> and <new> tell the version of the file before the run (at its
// installed place) and the version the run brings (at its download place):
// "-" when there is no file, else "<size>:<last write time>", with ":<crc>"
// when the two versions agree in size and time. A step's crc covers the
// text before it on its own line. A last line cut short (the process or the
// machine stopped while it was written) is no step; anything else that does
// not read exactly makes the whole journal unreadable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace journal {

// One version of one file, told apart from the other by what the file
// system keeps of it: a rename and a copy keep the size and the last write
// time, a file copied part of the way has its own time.
struct VersionMark {
  bool present = false;         // false: no file
  std::uint64_t size = 0;
  std::uint64_t writeTime = 0;  // FILETIME, 100 ns units
  bool hasCrc = false;          // only when size and time do not tell the versions apart
  std::uint32_t crc = 0;
};

bool operator==(const VersionMark& a, const VersionMark& b);

struct PlannedFile {
  VersionMark oldVersion;  // at the installed place before the run; absent: the run brings a file new here
  VersionMark newVersion;  // at the download place before the run
  std::wstring installed;
  std::wstring backup;
  std::wstring newFile;
};

enum class StepKind { kMoved, kDeferred, kScheduled };

struct Step {
  StepKind kind = StepKind::kMoved;
  std::size_t file = 0;  // index into the plan
};

struct Journal {
  std::vector<PlannedFile> files;
  std::vector<Step> steps;
};

// The header, one line per file and the plan line.
std::wstring EncodePlan(const std::vector<PlannedFile>& files);
// One step line.
std::wstring EncodeStep(const Step& step);

// Reads a whole journal; false (journal untouched) when the text is not a
// journal of this format or has been damaged: wrong header, a field that
// does not read, a count or CRC that does not match, a step naming a file
// the plan does not have.
bool Decode(const std::wstring& text, Journal& journal);

// The fields of the journal's lines, for the other records of the program
// set that are written the same way (restart_record_text.h).
namespace fields {
// The CRC-32 of the text as UTF-16 little-endian, wherever it runs.
std::uint32_t TextCrc(const std::wstring& text);
// 8 lower-case hexadecimal digits, and exactly those read back.
std::wstring Hex8(std::uint32_t value);
bool ReadHex8(const std::wstring& text, std::uint32_t& value);
// Decimal digits, and only digits (no sign, no blank, nothing too large)
// read back.
std::wstring Decimal(std::uint64_t value);
bool ReadDecimal(const std::wstring& text, std::uint64_t& value);
// The pieces between the separators (one piece when there is none).
std::vector<std::wstring> Split(const std::wstring& line, wchar_t separator);
}  // namespace fields

}  // namespace journal
}  // namespace engine
