/*
 * Keeps the record of a set that waits for the restart, and schedules or takes back its moves.
 * VersionOf measures a file; RecordRestart stores those measurements and IsRecordedVersion
 * compares a file with them later. ScheduleWholeForRestart puts in the moves for a whole set or
 * reports an error. TakeBackWaitingSet works under the program set's lock and then the restart
 * list's turn, and drops the record only once the entries are out of the list.
 */
#include "engine/restart_record.h"

#include <cstdint>

#include "engine/entry_paths.h"
#include "engine/file_crc.h"
#include "engine/file_operations.h"
#include "engine/replacement_journal.h"
#include "engine/replacement_lock.h"
#include "engine/replacement_recovery.h"
#include "engine/restart_list.h"
#include "foundation/base/result.h"
#include "foundation/base/text.h"
#include "foundation/digests/release_signature.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "foundation/files/whole_file.h"
#include "transfer/signed_pack.h"

namespace engine {
namespace {

constexpr wchar_t kRecordName[] = L"programset.restart";
constexpr wchar_t kReportName[] = L"programset.restart.failed";
constexpr std::uint64_t kLargestRecord = 16u * 1024 * 1024;

using restart_record::File;
using restart_record::Version;

// A false return has two meanings, told apart by *present: no file at all, or a file that could
// not be read or converted. The two Read functions below turn them into kNone and kUnreadable.
bool ReadText(const std::wstring& path, std::wstring* text, bool* present) {
  *present = FileExists(path);
  if (!*present) return false;
  std::string bytes;
  if (FAILED(ReadWholeFile(path, kLargestRecord, &bytes))) return false;
  try {
    *text = text::ToWide(bytes, text::kUtf8);
  } catch (...) {
    return false;
  }
  return true;
}

// The program files this run is to fetch, at their download places.
std::vector<EntryPaths> FilesToFetch(UpdRunContext& run, const std::wstring& backupRoot) {
  std::vector<EntryPaths> files;
  for (const manifest::FileEntry& entry : run.updateInfo.binFiles.Entries()) {
    // Packs and files of groups that have already failed are left out, so entries for them do not
    // count as shared with this run.
    if (entry.kind == manifest::kFileUpdatePack || run.failedGroups.count(entry.group) != 0) continue;
    const EntryPaths paths = PathsOf(run, backupRoot, entry);
    if (StaysInPlace(run, backupRoot, paths)) files.push_back(paths);
  }
  return files;
}

// One common file is enough, by download place or by installed place, because a waiting set is
// taken back whole or not at all.
bool Shares(const std::vector<File>& recorded, const std::vector<EntryPaths>& files) {
  for (const File& waiting : recorded) {
    for (const EntryPaths& paths : files) {
      if (SamePath(waiting.newFile, paths.newFile) || SamePath(waiting.installed, paths.installed)) return true;
    }
  }
  return false;
}

}  // namespace

std::wstring RestartRecordPath(const std::wstring& backupRoot) { return path::Join(backupRoot, kRecordName); }
std::wstring RestartReportPath(const std::wstring& backupRoot) { return path::Join(backupRoot, kReportName); }

// A missing file is a successful answer with present false. On failure present is false as well,
// since it is set last, so the return value must be checked before an absent file is assumed.
bool VersionOf(const std::wstring& path, Version* version) {
  *version = Version();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  // A folder, or a file larger than any the manifest can name, is no
  // version of a file of the set.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || data.nFileSizeHigh != 0) return false;
  if (!FileCrc(path, data.nFileSizeLow, version->crc)) return false;
  // Without signed releases sha256 stays empty, and IsRecordedVersion then goes by size and CRC
  // alone.
  if (transfer::SignedReleases()) {
    std::vector<std::uint8_t> digest;
    if (FAILED(release_signature::FileSha256(path, &digest))) return false;
    version->sha256 = text::ToNarrow(release_signature::ToHex(digest), text::kUtf8);
  }
  version->size = data.nFileSizeLow;
  version->present = true;
  return true;
}

bool IsRecordedVersion(const std::wstring& path, const Version& version) {
  if (version.unknown) return false;
  Version now;
  if (!VersionOf(path, &now)) return false;
  // When either side is absent, only absence on both sides matches: a file recorded as missing and
  // still missing is that version, one that has appeared since is not.
  if (!version.present || !now.present) return version.present == now.present;
  return now.size == version.size && now.crc == version.crc &&
         (version.sha256.empty() || now.sha256 == version.sha256);
}

DWORD RecordRestart(const std::wstring& backupRoot, const std::vector<WaitingFile>& files) {
  std::vector<File> recorded;
  // An unreadable record counts as empty here and is replaced by the new one.
  if (ReadRestartRecord(backupRoot, recorded) != RecordRead::kRead) recorded.clear();
  // What this set names replaces what the one before said of it.
  std::vector<File> kept;
  for (const File& earlier : recorded) {
    bool named = false;
    // Matched by installed path only. With A and B recorded before and B and C named now, the new
    // record holds the old entry for A and fresh ones for B and C.
    for (const WaitingFile& file : files) named = named || SamePath(earlier.installed, file.installed);
    if (!named) kept.push_back(earlier);
  }
  for (const WaitingFile& file : files) {
    File entry;
    entry.installed = file.installed;
    entry.newFile = file.newFile;
    entry.backup = file.backup;
    // A new file that cannot be read was never checked for its use.
    if (!VersionOf(file.newFile, &entry.newVersion) || !entry.newVersion.present) {
      GetLog()->WriteLog(L"RestartRecord: %s cannot be read, no record", file.newFile.c_str());
      return ERROR_READ_FAULT;
    }
    // An installed file in use without sharing keeps its version to itself:
    // the check after the restart cannot bring that one back.
    if (!VersionOf(file.installed, &entry.oldVersion)) {
      entry.oldVersion = Version();
      entry.oldVersion.present = true;
      entry.oldVersion.unknown = true;
    }
    kept.push_back(std::move(entry));
  }
  const std::wstring path = RestartRecordPath(backupRoot);
  const DWORD error =
      FileOps().WriteWhole(path, text::ToNarrow(restart_record::Encode(kept), text::kUtf8));
  if (error != ERROR_SUCCESS) {
    GetLog()->WriteLog(L"RestartRecord: %s not written, system error %d", path.c_str(), static_cast<int>(error));
  }
  return error;
}

DWORD ScheduleWholeForRestart(const std::vector<WaitingFile>& files) {
  std::vector<std::wstring> sources;
  for (const WaitingFile& file : files) sources.push_back(file.newFile);
  // Held across the removal and all the additions, so that no other process taking turns changes
  // the list between them. The wait has no stop source and ends by the turn's own time limit.
  const RestartListTurn turn;
  if (!turn.Granted()) return turn.Failure();
  DWORD error = FileOps().CancelAtRestart(sources);
  for (const WaitingFile& file : files) {
    if (error != ERROR_SUCCESS) break;
    error = FileOps().ReplaceAtRestart(file.newFile, file.installed);
  }
  // If the third of three files fails, the two entries already added are to go too, or the restart
  // would install part of a set. The caller gets the first error, not the result of this call.
  if (error != ERROR_SUCCESS) FileOps().CancelAtRestart(sources);
  return error;
}

RecordRead ReadRestartRecord(const std::wstring& backupRoot, std::vector<File>& files) {
  std::wstring text;
  bool present = false;
  if (!ReadText(RestartRecordPath(backupRoot), &text, &present)) {
    return present ? RecordRead::kUnreadable : RecordRead::kNone;
  }
  return restart_record::Decode(text, files) ? RecordRead::kRead : RecordRead::kUnreadable;
}

RecordRead ReadRestartReport(const std::wstring& backupRoot, restart_record::Report& report) {
  std::wstring text;
  bool present = false;
  if (!ReadText(RestartReportPath(backupRoot), &text, &present)) {
    return present ? RecordRead::kUnreadable : RecordRead::kNone;
  }
  return restart_record::DecodeReport(text, report) ? RecordRead::kRead : RecordRead::kUnreadable;
}

HRESULT TakeBackWaitingSet(UpdRunContext& run) {
  const std::wstring backupRoot = BackupRoot();
  if (backupRoot.empty()) return result::kWorkFolderRefused;
  const std::vector<EntryPaths> files = FilesToFetch(run, backupRoot);
  if (files.empty()) return S_OK;
  const ReplacementLock lock = ReplacementLock::Acquire(backupRoot, run.stopSource);
  if (!lock.Held()) {
    if (lock.Failure() != result::kCancelled) run.failedUrl = LockPath(backupRoot);
    return lock.Failure();
  }
  // What the record says is judged after the restart has been looked at.
  if (!lock.Nested()) {
    // A nested lock means this thread's caller already holds it, and the mending is left out.
    // Otherwise it must come before the record is read, since it may change what the record says.
    const HRESULT mended = MendWithLockHeld(backupRoot);
    if (FAILED(mended)) {
      run.failedUrl = JournalPath(backupRoot);
      return mended;
    }
  }
  std::vector<std::wstring> sources;
  for (const EntryPaths& paths : files) sources.push_back(paths.newFile);
  std::vector<File> waiting;
  // A record that cannot be read shares nothing: only this run's own download places are then
  // taken out, and the record stays.
  const bool shared = ReadRestartRecord(backupRoot, waiting) == RecordRead::kRead && Shares(waiting, files);
  if (shared) {
    // The run may fetch A while A and B wait together. B's entry has to go as well, or the restart
    // would install B's new version beside the old A.
    for (const File& file : waiting) sources.push_back(file.newFile);
  }
  const RestartListTurn turn(run.stopSource);
  DWORD error = turn.Granted() ? FileOps().CancelAtRestart(sources) : turn.Failure();
  if (error == ERROR_CANCELLED) return result::kCancelled;
  if (error != ERROR_SUCCESS) {
    GetLog()->WriteLog(L"TakeBackWaitingSet: the restart list cannot be changed, system error %d, nothing fetched",
                       static_cast<int>(error));
    run.failedUrl = RestartRecordPath(backupRoot);
    return result::FromWin32(error);
  }
  // The record goes last. Were it deleted before a cancellation that then failed, the moves would
  // still happen at the restart with nothing left to check them against.
  if (shared) {
    FileOps().Delete(RestartRecordPath(backupRoot));
    GetLog()->WriteLog(L"TakeBackWaitingSet: the set of %d files that waited for the restart is taken back",
                       static_cast<int>(waiting.size()));
  }
  return S_OK;
}

}  // namespace engine
