/*
 * Keeps the journal file of a program set's replacement and tells which version of a file is on
 * the disk. Begin marks both versions of each file and writes the plan, Record appends steps to
 * it, and End deletes it. Begin has to come first: written_ is set only by a plan that was
 * written, and without it Record and End do nothing. ReadJournal and IsVersion serve a later
 * reader, which loads the plan and compares files with its marks.
 */
#include "engine/replacement_journal.h"

#include <cstdint>

#include "engine/file_crc.h"
#include "engine/file_operations.h"
#include "foundation/base/text.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "foundation/files/whole_file.h"

namespace engine {
namespace {

constexpr wchar_t kJournalName[] = L"programset.journal";
// A journal of a few thousand files stays far below this; anything larger is
// not one.
constexpr DWORD kLargestJournal = 16u * 1024 * 1024;

std::string Utf8(const std::wstring& text) { return text::ToNarrow(text, text::kUtf8); }

// FileCrc takes its size as a DWORD, so a file above 4294967295 bytes gets no CRC. MarkVersions
// then leaves hasCrc false, and size and time alone decide.
bool ContentCrc(const std::wstring& path, std::uint64_t size, std::uint32_t& crc) {
  return size <= MAXDWORD && FileCrc(path, static_cast<DWORD>(size), crc);
}

}  // namespace

std::wstring JournalPath(const std::wstring& backupRoot) { return path::Join(backupRoot, kJournalName); }

journal::VersionMark MarkOf(const std::wstring& path) {
  journal::VersionMark mark;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A folder at the path counts as an absent file, the same as nothing there.
    return mark;
  }
  mark.present = true;
  mark.size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  mark.writeTime = static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                   data.ftLastWriteTime.dwLowDateTime;
  return mark;
}

bool IsVersion(const std::wstring& path, const journal::VersionMark& mark) {
  const journal::VersionMark now = MarkOf(path);
  // Absent matches absent; a file on one side only is a mismatch.
  if (!mark.present || !now.present) return mark.present == now.present;
  if (now.size != mark.size || now.writeTime != mark.writeTime) return false;
  std::uint32_t crc = 0;
  // The content is read only when size and time already agree and the mark carries a CRC. A file
  // whose CRC cannot be computed does not match.
  return !mark.hasCrc || (ContentCrc(path, now.size, crc) && crc == mark.crc);
}

void MarkVersions(const std::wstring& installed, const std::wstring& newFile, journal::PlannedFile& file) {
  file.oldVersion = MarkOf(installed);
  file.newVersion = MarkOf(newFile);
  journal::VersionMark& old = file.oldVersion;
  journal::VersionMark& fresh = file.newVersion;
  if (old.present && fresh.present && old.size == fresh.size && old.writeTime == fresh.writeTime) {
    // Two files of one size written within the file system's clock step:
    // only their content tells them apart. Equal content needs no telling.
    old.hasCrc = ContentCrc(installed, old.size, old.crc);
    fresh.hasCrc = ContentCrc(newFile, fresh.size, fresh.crc);
  }
}

JournalRead ReadJournal(const std::wstring& path, journal::Journal& read) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return JournalRead::kNone;
  std::string bytes;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || FAILED(ReadWholeFile(path, kLargestJournal, &bytes))) {
    return JournalRead::kUnreadable;
  }
  std::wstring text;
  try {
    text = text::ToWide(bytes, text::kUtf8);
  } catch (...) {
    // Bytes that cannot be converted make the journal unreadable instead of letting the exception
    // reach the caller.
    return JournalRead::kUnreadable;
  }
  return journal::Decode(text, read) ? JournalRead::kRead : JournalRead::kUnreadable;
}

ProgramSetJournal::ProgramSetJournal(const std::wstring& backupRoot) : path_(JournalPath(backupRoot)) {}

void ProgramSetJournal::Begin(const std::vector<EntryPaths>& files) {
  std::vector<journal::PlannedFile> plan;
  plan.reserve(files.size());
  for (const EntryPaths& paths : files) {
    journal::PlannedFile file;
    // The marks have to be taken before the first move, while the old file is still at installed
    // and the new one at newFile.
    MarkVersions(paths.installed, paths.newFile, file);
    file.installed = paths.installed;
    file.backup = paths.backupFile;
    file.newFile = paths.newFile;
    plan.push_back(std::move(file));
  }
  const DWORD error = FileOps().WriteWhole(path_, Utf8(journal::EncodePlan(plan)));
  written_ = error == ERROR_SUCCESS;
  if (!written_) GetLog()->WriteLog(L"ProgramSetJournal: %s not written, system error %d", path_.c_str(), error);
}

void ProgramSetJournal::Record(journal::StepKind kind, std::size_t file) {
  if (!written_) return;
  journal::Step step;
  step.kind = kind;
  step.file = file;
  const bool deferred = kind == journal::StepKind::kDeferred;
  const DWORD error = FileOps().Append(path_, Utf8(journal::EncodeStep(step)), deferred);
  // A failed append matters only for kDeferred. For another step it is passed over and the journal
  // stays.
  if (error == ERROR_SUCCESS || !deferred) return;
  // A journal that does not know of the restart would have its set put back
  // while the restart still replaces files: better none.
  GetLog()->WriteLog(L"ProgramSetJournal: %s not written, system error %d", path_.c_str(), error);
  End();
}

void ProgramSetJournal::End() {
  if (!written_) return;
  FileOps().Delete(path_);
  // Later calls of Record and End now do nothing, so a caller may still call End after Record has
  // dropped the journal.
  written_ = false;
}

}  // namespace engine
