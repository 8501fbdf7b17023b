/*
 * Reads the registry value that lists the file moves due at the next restart, and takes chosen
 * entries out of it. Both readers pass the raw bytes through ReadValue and Units and let the
 * restart_list helpers split them. CancelRestartMoves also holds a RestartListTurn from before its
 * read until after its write, so that processes taking turns do not undo each other's changes. The
 * turn is a lock file when the process is elevated and the machine folder can be had, otherwise a
 * named mutex.
 */
#include "engine/restart_list.h"

#include "engine/contained_path.h"
#include "engine/restart_list_text.h"
#include "foundation/base/clock.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/folder_security.h"
#include "product/work_folder.h"

namespace engine {
namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kValueName[] = L"PendingFileRenameOperations";
constexpr wchar_t kLockName[] = L"restartlist.lock";
constexpr wchar_t kMutexName[] = L"Global\\OrbilUpdateRestartList";

// How many turns this thread holds: only the first takes the lock.
thread_local int t_turns = 0;

bool Stopped(const transfer::IStopSource* stop) { return stop != nullptr && stop->StopRequested(); }

// The value's bytes and type; ERROR_FILE_NOT_FOUND when there is none.
DWORD ReadValue(HKEY key, std::string* bytes, DWORD* type) {
  // The value can grow between the query for its size and the query for its bytes, so a read that
  // comes up short starts over. After four such attempts the caller gets ERROR_MORE_DATA.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    DWORD error = ::RegQueryValueExW(key, kValueName, nullptr, type, nullptr, &size);
    // ERROR_FILE_NOT_FOUND leaves here too; both callers take it as an empty list and not as a
    // failure.
    if (error != ERROR_SUCCESS) return error;
    bytes->assign(size, '\0');
    error = ::RegQueryValueExW(key, kValueName, nullptr, type, reinterpret_cast<BYTE*>(&(*bytes)[0]), &size);
    // Grown in between by a program that takes no turn: read again.
    if (error == ERROR_MORE_DATA) continue;
    if (error != ERROR_SUCCESS) return error;
    bytes->resize(size);
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

// Joins byte pairs low byte first: 41 04 becomes 0x0441. The casts to unsigned char keep a byte of
// 0x80 or more from being sign-extended into the high half. An odd last byte is left out, 9 bytes
// giving 4 units, and CancelRestartMoves adds it again from the raw bytes.
std::u16string Units(const std::string& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return units;
}

std::string Bytes(const std::u16string& units) {
  std::string bytes(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

std::wstring Wide(const std::u16string& units) { return std::wstring(units.begin(), units.end()); }

}  // namespace

std::wstring RestartListLockPath(const std::wstring& folder) { return path::Join(folder, kLockName); }

RestartListTurn::RestartListTurn(const transfer::IStopSource* stop) {
  // Opening the lock file a second time would fail against this thread's own exclusive handle
  // until the timeout, so a nested turn only raises the count.
  if (t_turns > 0) {
    ++t_turns;
    counted_ = true;
    granted_ = true;
    return;
  }
  if (folders::FolderSecurity().ProcessIsElevated()) {
    std::wstring folder;
    if (SUCCEEDED(folders::MachineFolder(&folder))) {
      TakeFile(folder, stop);
    } else {
      GetLog()->WriteLog(L"RestartListTurn: %s is not used, the named turn is taken instead", folder.c_str());
      TakeMutex(stop);
    }
  } else {
    TakeMutex(stop);
  }
  if (granted_) {
    ++t_turns;
    counted_ = true;
  }
}

void RestartListTurn::TakeFile(const std::wstring& folder, const transfer::IStopSource* stop) {
  const std::wstring lock = RestartListLockPath(folder);
  // The first try comes before any check of stop, so a free turn is taken even when a stop is
  // already requested. With the constants at 10000 and 50, the last try follows 200 sleeps.
  for (DWORD waited = 0;; waited += kWaitStepMs) {
    file_.reset(::CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file_) {
      granted_ = true;
      return;
    }
    const DWORD error = ::GetLastError();
    // A sharing violation means that someone has the file open, which waiting can cure. Other
    // errors are reported at once.
    if (error != ERROR_SHARING_VIOLATION) {
      failure_ = error;
      return;
    }
    if (Stopped(stop)) {
      failure_ = ERROR_CANCELLED;
      return;
    }
    if (waited >= kWaitMs) {
      failure_ = ERROR_TIMEOUT;
      return;
    }
    clock_seam::Clock().Sleep(kWaitStepMs);
  }
}

void RestartListTurn::TakeMutex(const transfer::IStopSource* stop) {
  mutex_.reset(::CreateMutexW(nullptr, FALSE, kMutexName));
  // Only a courtesy among processes that cannot change the list themselves:
  // without it the change goes ahead as it would without the product.
  granted_ = true;
  if (!mutex_) return;
  // If all 200 waits of 50 ms run out, granted_ stays true and mutexOwned_ stays false, so the
  // destructor does not release a mutex this thread never got.
  for (DWORD waited = 0; waited < kWaitMs; waited += kWaitStepMs) {
    const DWORD result = ::WaitForSingleObject(mutex_.get(), kWaitStepMs);
    // An abandoned turn is ours: its holder ended between two entries.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
      mutexOwned_ = true;
      return;
    }
    if (Stopped(stop)) {
      granted_ = false;
      failure_ = ERROR_CANCELLED;
      return;
    }
  }
}

// A mutex can be released only by the thread that owns it, and t_turns is per thread too, so a
// turn must end on the thread that began it. A turn held as a file ends when file_ closes, after
// this body.
RestartListTurn::~RestartListTurn() {
  if (counted_) --t_turns;
  if (mutexOwned_) ::ReleaseMutex(mutex_.get());
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  // Compares text only: "C:\A.dll" equals "c:\a.DLL", but a short name or a relative path of the
  // same file does not match.
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

DWORD ReadRestartList(std::vector<PendingMove>* moves) {
  moves->clear();
  handles::UniqueRegKey key;
  DWORD error = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, key.put());
  if (error != ERROR_SUCCESS) return error;
  std::string bytes;
  DWORD type = 0;
  error = ReadValue(key.get(), &bytes, &type);
  if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) return error;
  std::size_t rest = 0;
  for (const restart_list::Entry& entry : restart_list::Split(Units(bytes), &rest)) {
    moves->push_back(PendingMove{Wide(restart_list::PathOf(entry.source)), Wide(restart_list::PathOf(entry.target))});
  }
  return ERROR_SUCCESS;
}

DWORD CancelRestartMoves(const std::vector<std::wstring>& sources, const transfer::IStopSource* stop) {
  if (sources.empty()) return ERROR_SUCCESS;
  std::wstring work;
  if (FAILED(folders::WorkFolder(&work))) return ERROR_ACCESS_DENIED;
  const RestartListTurn turn(stop);
  if (!turn.Granted()) return turn.Failure();
  handles::UniqueRegKey key;
  DWORD error = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put());
  if (error != ERROR_SUCCESS) return error;
  std::string bytes;
  DWORD type = 0;
  error = ReadValue(key.get(), &bytes, &type);
  if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) return error;

  const std::u16string units = Units(bytes);
  std::size_t rest = 0;
  const std::vector<restart_list::Entry> entries = restart_list::Split(units, &rest);
  std::vector<bool> drop(entries.size(), false);
  bool dropped = false;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::wstring source = Wide(restart_list::PathOf(entries[i].source));
    bool ours = false;
    for (const std::wstring& wanted : sources) ours = ours || SamePath(source, wanted);
    // Only what the component itself could have scheduled.
    drop[i] = ours && IsPlainPathUnder(source, work);
    dropped = dropped || drop[i];
    if (!drop[i]) ++kept;
  }
  if (!dropped) return ERROR_SUCCESS;
  // A byte after the last whole unit belongs to nobody's entry either.
  std::string written = Bytes(restart_list::Without(units, entries, drop)) + bytes.substr(units.size() * 2);
  // kept counts only what Split could read as entries. Text behind them may hold something other
  // than zeros, and then the value is written back instead of deleted. With the sole entry dropped
  // and just the closing zero left, written is two zero bytes and the value goes.
  const bool nothingLeft =
      kept == 0 && written.find_first_not_of('\0') == std::string::npos;
  error = nothingLeft ? ::RegDeleteValueW(key.get(), kValueName)
                      : ::RegSetValueExW(key.get(), kValueName, 0, type, reinterpret_cast<const BYTE*>(written.data()),
                                         static_cast<DWORD>(written.size()));
  if (error == ERROR_SUCCESS) {
    GetLog()->WriteLog(L"RestartList: %d of the component's entries taken out, %d others kept",
                       static_cast<int>(entries.size() - kept), static_cast<int>(kept));
  }
  return error;
}

}  // namespace engine
