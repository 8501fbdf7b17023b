#pragma once
// The text of the program set's two records about the restart, written
// like its journal (replacement_journal_text.h): tab-separated fields, one
// record per line, each line ending in "\n". Pure text work (no windows.h),
// so it builds and is tested natively too; restart_record.h writes and
// reads the files.
//
// The restart record, what a set deferred to the restart is to be once the
// machine has started again:
//   orbil program set restart 1
//   file <installed path> <new file path> <backup path> <new> <old>   (one per file)
//   end <number of files> <crc>         the CRC-32 of every character above
// <new> is "<size>:<crc-32>" of the version the restart brings, with
// ":<sha-256>" in a build for signed releases; <old> is the same of the
// version installed before ("-" for a file new to the installation, "?"
// for one that could not be read, in use without sharing).
//
// The restart report, what the check after the restart found and did, kept
// until a run has told the host:
//   orbil program set restart report 1
//   code <result code, 8 hexadecimal digits>
//   path <the first file the restart did not replace>
//   line <text>                        (one per log line the check wrote)
//   end <number of lines> <crc>
// Anything that does not read exactly makes the record unreadable as a
// whole.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace restart_record {

struct Version {
  bool present = false;  // false: no file
  bool unknown = false;  // a file that could not be read: no file is this version
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits, or empty
};

bool operator==(const Version& a, const Version& b);

struct File {
  std::wstring installed;
  std::wstring newFile;  // where the new version waits for the restart
  std::wstring backup;   // where the old version is kept
  Version newVersion;    // always present
  Version oldVersion;
};

struct Report {
  std::uint32_t code = 0;
  std::wstring path;
  std::vector<std::wstring> lines;
};

std::wstring Encode(const std::vector<File>& files);
// False (files untouched) when the text is not a restart record, or has
// been damaged, or names no file.
bool Decode(const std::wstring& text, std::vector<File>& files);

std::wstring EncodeReport(const Report& report);
bool DecodeReport(const std::wstring& text, Report& report);

}  // namespace restart_record
}  // namespace engine
