// The machine number in the registry: made once from the system's generator,
// kept, read back by every later process, under the partner's segment in a
// partner build; and a machine whose number cannot be kept is outside every
// rollout for the whole process.

#include "product/machine_number.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/files/log_file.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/log_lines.h"
#include "tests/support/machine_number_turn.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using machine_number::Number;
using testsupport::MachineNumberTurn;

class MachineNumber : public ::testing::Test {
 protected:
  void SetUp() override { MachineNumberTurn::Remove(); }
  void TearDown() override { GetLog()->Configure(L"", false); }

  MachineNumberTurn turn_;
};

TEST_F(MachineNumber, IsMadeOnceKeptAndReadByLaterProcesses) {
  Number peeked{};
  EXPECT_FALSE(machine_number::Peek(&peeked)) << "looking makes none";
  Number stored{};
  EXPECT_FALSE(MachineNumberTurn::Read(&stored));

  Number made{};
  ASSERT_TRUE(machine_number::Get(&made));
  ASSERT_TRUE(MachineNumberTurn::Read(&stored));
  EXPECT_EQ(made, stored);
  EXPECT_NE(Number{}, made);

  // A later process (the answer forgotten) reads the same number.
  machine_number::ForgetForTest();
  ASSERT_TRUE(machine_number::Peek(&peeked));
  EXPECT_EQ(made, peeked);
  Number again{};
  ASSERT_TRUE(machine_number::Get(&again));
  EXPECT_EQ(made, again);

  // Random, not derived from the machine: made anew, it differs.
  MachineNumberTurn::Remove();
  machine_number::ForgetForTest();
  Number other{};
  ASSERT_TRUE(machine_number::Get(&other));
  EXPECT_NE(made, other);
}

TEST_F(MachineNumber, AValueOfAnotherTypeOrSizeIsReplaced) {
  const DWORD dword = 7;
  const std::uint8_t shorter[15] = {1, 2, 3};
  struct Stored {
    DWORD type;
    const void* data;
    std::size_t size;
  };
  for (const Stored& s : {Stored{REG_DWORD, &dword, sizeof(dword)}, Stored{REG_BINARY, shorter, sizeof(shorter)},
                          Stored{REG_SZ, L"0123456", 16}}) {
    MachineNumberTurn::StoreRaw(s.type, s.data, s.size);
    machine_number::ForgetForTest();
    Number made{};
    ASSERT_TRUE(machine_number::Get(&made)) << s.type;
    Number stored{};
    ASSERT_TRUE(MachineNumberTurn::Read(&stored)) << s.type;
    EXPECT_EQ(made, stored);
  }
}

TEST_F(MachineNumber, LivesUnderThePartnersSegment) {
  testsupport::PartnerDouble partnerLibrary;
  partnerLibrary.SetAnswer(partner::kProductSegmentId, L"\\Kestrel\\");
  const testsupport::RegistryKeyFixture partnerKey(HKEY_LOCAL_MACHINE, L"software\\Kestrel\\rollout");
  EXPECT_EQ(L"software\\Kestrel\\rollout", MachineNumberTurn::KeyPath());
  Number made{};
  ASSERT_TRUE(machine_number::Get(&made));
  Number stored{};
  ASSERT_TRUE(MachineNumberTurn::Read(&stored));
  EXPECT_EQ(made, stored);
}

// HKEY_LOCAL_MACHINE replaced, for this process, by a volatile key of the
// test's own: nothing below it can be kept (the system refuses a lasting
// key under a volatile one), as nothing can be for a process without the
// rights to write HKLM. The key sits directly below Software: a missing
// key on the way would be made volatile with it, and the lasting keys other
// test programs make there would be refused.
class LocalMachineThatKeepsNothing {
 public:
  LocalMachineThatKeepsNothing() {
    testsupport::DeleteRegistryTree(HKEY_CURRENT_USER, kRoot);
    EXPECT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_CURRENT_USER, kRoot, 0, nullptr, REG_OPTION_VOLATILE,
                                               KEY_ALL_ACCESS, nullptr, root_.put(), nullptr));
    EXPECT_EQ(ERROR_SUCCESS, ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, root_.get()));
  }
  ~LocalMachineThatKeepsNothing() {
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    root_.reset();
    testsupport::DeleteRegistryTree(HKEY_CURRENT_USER, kRoot);
  }
  LocalMachineThatKeepsNothing(const LocalMachineThatKeepsNothing&) = delete;
  LocalMachineThatKeepsNothing& operator=(const LocalMachineThatKeepsNothing&) = delete;

 private:
  static constexpr wchar_t kRoot[] = L"Software\\OrbilTestVolatileLocalMachine";
  handles::UniqueRegKey root_;
};

TEST_F(MachineNumber, ANumberThatCannotBeKeptLeavesTheMachineOutsideForTheWholeProcess) {
  testsupport::TempFolder folder;
  GetLog()->Configure(folder.Child(L"update.log"), true);
  Number number{};
  {
    const LocalMachineThatKeepsNothing keepsNothing;
    EXPECT_FALSE(machine_number::Get(&number));
    EXPECT_FALSE(machine_number::Get(&number));
  }
  // The registry keeps values again, and the answer of this process stands.
  EXPECT_FALSE(machine_number::Get(&number));
  EXPECT_FALSE(machine_number::Peek(&number));
  Number stored{};
  EXPECT_FALSE(MachineNumberTurn::Read(&stored));
  const std::vector<std::string> lines = testsupport::ReadLogMessages(folder.Child(L"update.log"));
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(0u, lines[0].find("MachineNumber: none can be kept under HKLM\\software\\Orbil\\rollout (system error "))
      << lines[0];
  EXPECT_NE(std::string::npos, lines[0].find("), so this machine is outside every rollout")) << lines[0];
}

}  // namespace
