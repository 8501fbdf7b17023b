#pragma once
// The text of the system's list of file operations due at the next restart
// (the registry value PendingFileRenameOperations, as MoveFileEx writes it
// with MOVEFILE_DELAY_UNTIL_REBOOT): a run of zero-terminated UTF-16
// strings, two per entry, and one more zero at the end of the list. An
// entry is its source ("\??\C:\new.dll") and its target: "\??\C:\app.dll"
// to move it there, "!\??\C:\app.dll" to move it over a file that is there,
// empty to delete the source. The list belongs to every program on the
// machine, so whatever the component does not mean to change it keeps as
// it found it, unit for unit. Pure text work (no windows.h), so it builds
// and is tested natively too; restart_list.h reads and writes the value.

#include <cstddef>
#include <string>
#include <vector>

namespace engine {
namespace restart_list {

struct Entry {
  std::size_t begin = 0;  // its first unit in the value
  std::size_t end = 0;    // one past its target's terminating zero
  std::u16string source;  // as written
  std::u16string target;  // as written; empty: the source is deleted
};

// The entries of the value, from its start as far as they read as pairs of
// zero-terminated strings (a source is never empty: an empty string where a
// source would begin ends the list). *rest is where what follows them
// begins: the list's closing zero, or whatever does not read as entries,
// which is no one's to change.
std::vector<Entry> Split(const std::u16string& units, std::size_t* rest);

// The file system path that a source or target names ("C:\new.dll"),
// without the "\??\" (and the "!") the list writes before it; a text
// without that prefix is given back as it is.
std::u16string PathOf(const std::u16string& written);

// The value without the entries whose drop flag is set: every other unit
// as it was, in its order.
std::u16string Without(const std::u16string& units, const std::vector<Entry>& entries,
                       const std::vector<bool>& drop);

}  // namespace restart_list
}  // namespace engine
