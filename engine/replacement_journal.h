#pragma once
// The program set's journal on disk: one file, "programset.journal", in the
// backup root (the temporary folder's "update" folder, beside the backups it
// names). A replacement of program files writes its plan there before its
// first move, adds each step it completes, and removes the file when the set
// is whole again: replaced, waiting for the restart, or put back. A journal
// found later means a replacement that stopped half-way; the recovery
// (replacement_recovery.h) reads it to bring the set back to one version.
// The format is in replacement_journal_text.h. Every write goes through the
// file operations (file_operations.h).

#include <windows.h>

#include <string>
#include <vector>

#include "engine/entry_paths.h"
#include "engine/replacement_journal_text.h"

namespace engine {

// backupRoot joined with "programset.journal".
std::wstring JournalPath(const std::wstring& backupRoot);

// What the file at path is now: absent, or its size and last write time.
journal::VersionMark MarkOf(const std::wstring& path);

// Whether the file at path is the version mark describes (absent when mark
// is). With a CRC in the mark the file's content must match it too.
bool IsVersion(const std::wstring& path, const journal::VersionMark& mark);

// The marks of a file's two versions, with the CRC-32 of each added when
// size and time alone do not tell them apart.
void MarkVersions(const std::wstring& installed, const std::wstring& newFile, journal::PlannedFile& file);

enum class JournalRead { kNone, kRead, kUnreadable };

// Reads the journal at path.
JournalRead ReadJournal(const std::wstring& path, journal::Journal& journal);

// The journal of one replacement, from its plan to its end.
class ProgramSetJournal {
 public:
  explicit ProgramSetJournal(const std::wstring& backupRoot);
  ProgramSetJournal(const ProgramSetJournal&) = delete;
  ProgramSetJournal& operator=(const ProgramSetJournal&) = delete;

  // Writes the plan for the files in the order the replacement takes them.
  // When it cannot be written the replacement goes on as it would without a
  // journal, and no step is recorded.
  void Begin(const std::vector<EntryPaths>& files);
  // Adds a completed step. The switch to the restart is on the disk before
  // this returns: from then on the restart may replace files, and the
  // recovery has to know it. When that switch cannot be written the journal
  // is removed, and the replacement goes on without one.
  void Record(journal::StepKind kind, std::size_t file);
  // The set is whole: the journal goes.
  void End();

 private:
  std::wstring path_;
  bool written_ = false;
};

}  // namespace engine
