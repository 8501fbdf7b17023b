#pragma once
// What the walk of a manifest gives an update run: the library files and the
// program files to download, in manifest order, and the lookup tables of
// post-install actions, combine handlers and notify handlers. Table keys are
// compared exactly, as the names come from the manifest.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "manifest/file_entry.h"

namespace manifest {

// Entries in the order they were appended, with a cursor for the stages
// that go through a list once from the start.
class FileList {
 public:
  void Append(FileEntry entry) { entries_.push_back(std::move(entry)); }
  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  const std::vector<FileEntry>& Entries() const { return entries_; }
  std::vector<FileEntry>& Entries() { return entries_; }
  const FileEntry& operator[](std::size_t index) const { return entries_[index]; }
  FileEntry& operator[](std::size_t index) { return entries_[index]; }

  void ResetCursor() { cursor_ = 0; }
  // The entry at the cursor, moving the cursor past it; null at the end.
  FileEntry* Next() { return cursor_ < entries_.size() ? &entries_[cursor_++] : nullptr; }
  std::size_t Cursor() const { return cursor_; }

 private:
  std::vector<FileEntry> entries_;
  std::size_t cursor_ = 0;
};

struct ActionRecord {
  std::wstring action;       // an action expression
  std::uint32_t repeat = 1;  // stored with the action for the action runner
};

struct ParseResult {
  FileList libFiles;
  FileList binFiles;  // module variants, program files and hotfix files
  // Entries the walk would have taken but refuses (FileEntry::refusal), of
  // both lists: the stage of their kind reports each as a failed file, and
  // nothing else of a run ever sees them.
  FileList refused;
  std::map<std::wstring, ActionRecord> actions;  // file name -> action; a later entry replaces
  std::map<std::wstring, std::wstring> combines;  // target name -> combine handler
  std::map<std::wstring, std::wstring> notifies;  // file name -> notify handler

  // Null when the name has no record.
  const ActionRecord* FindAction(const std::wstring& fileName) const;
  const std::wstring* FindCombine(const std::wstring& targetName) const;
  const std::wstring* FindNotify(const std::wstring& fileName) const;
};

}  // namespace manifest
