// The system's list of moves due at the restart, in this prefix's registry:
// the component takes out the entries of its own files and no other, byte
// for byte, whatever else the list holds; and the product's turn at the
// list is one that nobody without the host's rights can take first.

#include "engine/restart_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/file_operations.h"
#include "foundation/base/handles.h"
#include "foundation/files/path_string.h"
#include "product/folder_security.h"
#include "product/product_folders.h"
#include "product/work_folder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kValue[] = L"PendingFileRenameOperations";

struct Value {
  bool present = false;
  DWORD type = 0;
  std::string bytes;
};

Value ReadValue() {
  Value value;
  handles::UniqueRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) {
    return value;
  }
  DWORD size = 0;
  if (::RegQueryValueExW(key.get(), kValue, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return value;
  value.bytes.assign(size, '\0');
  value.present = ::RegQueryValueExW(key.get(), kValue, nullptr, &value.type,
                                     reinterpret_cast<BYTE*>(&value.bytes[0]), &size) == ERROR_SUCCESS;
  value.bytes.resize(size);
  return value;
}

void WriteValue(const Value& value) {
  handles::UniqueRegKey key;
  ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, key.put()));
  if (!value.present) {
    ::RegDeleteValueW(key.get(), kValue);
    return;
  }
  ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key.get(), kValue, 0, value.type,
                                            reinterpret_cast<const BYTE*>(value.bytes.data()),
                                            static_cast<DWORD>(value.bytes.size())));
}

// The bytes of strings, each ended by its zero, as the list holds them.
std::string Strings(const std::vector<std::wstring>& strings) {
  std::string bytes;
  for (const std::wstring& text : strings) {
    const std::wstring ended = text + L'\0';
    bytes.append(reinterpret_cast<const char*>(ended.data()), ended.size() * sizeof(wchar_t));
  }
  return bytes;
}

// The list without the closing zero: what entries may be added behind.
std::string Entries(const Value& value) {
  if (!value.present) return std::string();
  std::string bytes = value.bytes;
  if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, std::string(2, '\0')) == 0) {
    bytes.resize(bytes.size() - 2);
  }
  return bytes;
}

// The list of the prefix is the machine's, shared with the other test
// programs that run meanwhile: the test holds the product's turn from its
// first look to its last write, and puts the list back as it found it.
class RestartListTest : public ::testing::Test {
 protected:
  RestartListTest() : work_(folder_.path()), turn_(), original_(ReadValue()) {}
  ~RestartListTest() override { WriteValue(original_); }

  std::wstring Ours(const wchar_t* name) const { return folder_.Child(std::wstring(L"ORBIL\\update\\e19\\") + name); }

  testsupport::TempFolder folder_;
  testsupport::ScopedWorkFolder work_;
  const engine::RestartListTurn turn_;
  const Value original_;
};

TEST_F(RestartListTest, TakesOutTheComponentsOwnEntriesAndLeavesEveryOtherByteAsItWas) {
  ASSERT_TRUE(turn_.Granted());
  const std::wstring a = Ours(L"a.dll");
  const std::wstring b = Ours(L"b.dll");
  std::wstring upper = b;
  ::CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
  const std::string others1 = Strings({L"\\??\\C:\\Installer\\x.tmp", L"!\\??\\C:\\Program Files\\X\\x.dll"});
  const std::string others2 = Strings({L"\\??\\C:\\Installer\\stale.tmp", L""});
  // Named as ours, but outside the work folder: not the component's.
  const std::string others3 = Strings({L"\\??\\D:\\elsewhere\\a.dll", L"!\\??\\D:\\app\\a.dll"});
  const std::string ours1 = Strings({L"\\??\\" + a, L"!\\??\\C:\\Orbil\\a.dll"});
  const std::string ours2 = Strings({L"\\??\\" + upper, L"!\\??\\C:\\Orbil\\b.dll"});
  const std::string end = Strings({L""});
  for (DWORD type : {static_cast<DWORD>(REG_MULTI_SZ), static_cast<DWORD>(REG_BINARY)}) {
    const std::string before = Entries(original_);
    WriteValue(Value{true, type, before + others1 + ours1 + others2 + ours2 + others3 + end});
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              engine::CancelRestartMoves({a, b, L"D:\\elsewhere\\a.dll"}, nullptr));
    const Value after = ReadValue();
    EXPECT_TRUE(after.present);
    EXPECT_EQ(type, after.type);
    EXPECT_EQ(before + others1 + others2 + others3 + end, after.bytes) << "type " << type;

    // None of them there: nothing is written.
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::CancelRestartMoves({a}, nullptr));
    EXPECT_EQ(before + others1 + others2 + others3 + end, ReadValue().bytes);
  }

  // Only the component's own were there: the list goes, as the system
  // removes it once carried out.
  WriteValue(Value{true, REG_MULTI_SZ, ours1 + ours2 + end});
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::CancelRestartMoves({a, b}, nullptr));
  EXPECT_FALSE(ReadValue().present);

  // What does not read as entries stays too, after the entries that do.
  const std::string cut = Strings({L"\\??\\C:\\broken"}) + std::string("\x41\x00\x42", 3);
  WriteValue(Value{true, REG_MULTI_SZ, ours1 + others1 + cut});
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::CancelRestartMoves({a}, nullptr));
  EXPECT_EQ(others1 + cut, ReadValue().bytes);
}

// What the system's own scheduling wrote is read back, and taken out again.
TEST_F(RestartListTest, FindsAndTakesOutWhatTheSystemScheduled) {
  folders::CreateFolderTree(folder_.Child(L"ORBIL\\update\\e19"));
  const std::wstring a = Ours(L"a.dll");
  testsupport::WriteFileBytes(a, "new");
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::FileOps().ReplaceAtRestart(a, folder_.Child(L"a.dll")));
  const auto listed = [&] {
    std::vector<engine::PendingMove> moves;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::ReadRestartList(&moves));
    for (const engine::PendingMove& move : moves) {
      if (engine::SamePath(move.source, a)) return move.target;
    }
    return std::wstring(L"(none)");
  };
  EXPECT_EQ(folder_.Child(L"a.dll"), listed());
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::FileOps().CancelAtRestart({a}));
  EXPECT_EQ(L"(none)", listed());
}

// Whoever creates the named mutex first holds up no elevated process: its
// turn is a file in a folder that only the Administrators can write.
TEST(RestartListTurn, IsAFileNobodyElseCanTakeFirstAndWaitsWithinItsBounds) {
  handles::UniqueHandle squatted(::CreateMutexW(nullptr, TRUE, L"Global\\OrbilUpdateRestartList"));
  ASSERT_TRUE(squatted.valid());
  std::atomic<bool> granted{false};
  std::thread other([&] { granted = engine::RestartListTurn(nullptr).Granted(); });
  other.join();
  EXPECT_TRUE(granted);
  ::ReleaseMutex(squatted.get());

  std::wstring machine;
  ASSERT_EQ(S_OK, folders::MachineFolder(&machine));
  const std::wstring lock = engine::RestartListLockPath(machine);
  {
    const engine::RestartListTurn held;
    ASSERT_TRUE(held.Granted());
    // Held by this thread: nobody opens the lock meanwhile, and the thread
    // itself has the turn again at once.
    EXPECT_EQ(INVALID_HANDLE_VALUE, ::CreateFileW(lock.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(engine::RestartListTurn().Granted());

    // Another thread: a stop ends its wait, and without one it gives up
    // at the bound (a clock whose sleeps take no time).
    struct Stopped final : transfer::IStopSource {
      bool StopRequested() const override { return true; }
    } stopped;
    DWORD failure = 0;
    std::thread stopping([&] { failure = engine::RestartListTurn(&stopped).Failure(); });
    stopping.join();
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANCELLED), failure);
    testsupport::FakeClock clock;
    testsupport::ScopedClock fast(&clock);
    std::thread waiting([&] { failure = engine::RestartListTurn(nullptr).Failure(); });
    waiting.join();
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), failure);
    EXPECT_EQ(static_cast<int>(engine::RestartListTurn::kWaitMs / engine::RestartListTurn::kWaitStepMs),
              clock.sleeps());
  }
  std::thread after([&] { granted = engine::RestartListTurn(nullptr).Granted(); });
  after.join();
  EXPECT_TRUE(granted);
}

// A process that is not elevated cannot change the list; it keeps the
// named turn as a courtesy, and a stop ends its wait for it all the same.
TEST(RestartListTurn, WithoutElevationIsTheNamedTurn) {
  struct NotElevated final : folders::IFolderSecurity {
    bool ProcessIsElevated() override { return false; }
    DWORD CreateFolder(const std::wstring&, const std::wstring&) override { return ERROR_ACCESS_DENIED; }
    DWORD Describe(const std::wstring&, folders::FolderDescription*) override { return ERROR_ACCESS_DENIED; }
    DWORD RemoveFolder(const std::wstring&) override { return ERROR_ACCESS_DENIED; }
    DWORD MoveAside(const std::wstring&, const std::wstring&) override { return ERROR_ACCESS_DENIED; }
  } notElevated;
  folders::SetFolderSecurityForTest(&notElevated);
  handles::UniqueHandle taken(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  handles::UniqueHandle letGo(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread holder([&] {
    handles::UniqueHandle named(::CreateMutexW(nullptr, TRUE, L"Global\\OrbilUpdateRestartList"));
    ::SetEvent(taken.get());
    ::WaitForSingleObject(letGo.get(), 10000);
    ::ReleaseMutex(named.get());
  });
  ::WaitForSingleObject(taken.get(), 10000);
  struct Stopped final : transfer::IStopSource {
    bool StopRequested() const override { return true; }
  } stopped;
  EXPECT_EQ(static_cast<DWORD>(ERROR_CANCELLED), engine::RestartListTurn(&stopped).Failure());
  ::SetEvent(letGo.get());
  holder.join();
  EXPECT_TRUE(engine::RestartListTurn(nullptr).Granted());
  folders::SetFolderSecurityForTest(nullptr);
}

}  // namespace
