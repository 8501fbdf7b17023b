// The work folder: the user's temporary folder for a process that is not
// elevated; for one that is, a folder the component makes with a
// descriptor of its own, and a folder found in its place only when it is
// one the component could have made. Wine keeps no descriptors, so the
// system's side is a double that keeps them as Windows does: the
// descriptor a folder was made with reads back, and a test lays out what
// another user (or the Administrators, carelessly) made first.

#include "product/work_folder.h"

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/base/text.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/folder_security.h"
#include "product/product_folders.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_folder.h"

namespace {

using folders::FolderDescription;

// Folders by path with the attributes and descriptor they were made with.
// Nothing reaches the disk.
class KeptDescriptors final : public folders::IFolderSecurity {
 public:
  bool elevated = true;
  std::map<std::wstring, FolderDescription> made;
  std::vector<std::wstring> created;  // every folder CreateFolder made, in order
  DWORD moveError = ERROR_SUCCESS;    // what MoveAside answers, when not 0
  // Called after each entry moved aside: a user who watches for it.
  std::function<void(const std::wstring& path)> afterMove;

  bool ProcessIsElevated() override { return elevated; }
  DWORD CreateFolder(const std::wstring& path, const std::wstring& descriptor) override {
    if (made.count(path) != 0) return ERROR_ALREADY_EXISTS;
    made[path] = FolderDescription{FILE_ATTRIBUTE_DIRECTORY, descriptor};
    created.push_back(path);
    return ERROR_SUCCESS;
  }
  DWORD Describe(const std::wstring& path, FolderDescription* description) override {
    const auto found = made.find(path);
    if (found == made.end()) return ERROR_FILE_NOT_FOUND;
    *description = found->second;
    return ERROR_SUCCESS;
  }
  DWORD RemoveFolder(const std::wstring& path) override {
    return made.erase(path) != 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }
  DWORD MoveAside(const std::wstring& path, const std::wstring& aside) override {
    if (moveError != ERROR_SUCCESS) return moveError;
    if (made.count(path) == 0) return ERROR_FILE_NOT_FOUND;
    if (made.count(aside) != 0) return ERROR_ALREADY_EXISTS;
    made[aside] = made[path];
    made.erase(path);
    if (afterMove) afterMove(path);
    return ERROR_SUCCESS;
  }

  // The entries whose path starts with prefix, as found.
  std::vector<std::pair<std::wstring, FolderDescription>> Beginning(const std::wstring& prefix) const {
    std::vector<std::pair<std::wstring, FolderDescription>> found;
    for (const auto& entry : made) {
      if (entry.first.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
    }
    return found;
  }
};

std::wstring MachineWorkFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  EXPECT_HR(S_OK, ::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer));
  return path::Join(buffer, L"OrbilUpdate");
}

class WorkFolderTest : public ::testing::Test {
 protected:
  WorkFolderTest() {
    folders::SetFolderSecurityForTest(&system_);
    GetLog()->Configure(log_.Child(L"work.log"), true);
  }
  ~WorkFolderTest() override {
    GetLog()->Configure(L"", false);
    folders::SetFolderSecurityForTest(nullptr);
    ::DeleteFileW(folders::SettingsFilePath().c_str());
    testsupport::RemoveTree(path::Join(folders::ComponentFolder(), L"AppData"));
    folders::ForgetPortableFlagForTest();
  }

  std::vector<std::string> Lines() const { return testsupport::ReadLogMessages(log_.Child(L"work.log")); }

  KeptDescriptors system_;
  testsupport::TempFolder log_;
};

TEST_F(WorkFolderTest, AProcessThatIsNotElevatedKeepsTheUsersTemporaryFolder) {
  system_.elevated = false;
  std::wstring folder;
  EXPECT_HR(S_OK, folders::WorkFolder(&folder));
  EXPECT_EQ(folders::TempFolder(), folder);
  EXPECT_TRUE(system_.created.empty());
}

// The descriptor as the system reads it back: owned by the Administrators,
// full control for the system account and the Administrators on the folder
// and all it will hold, nothing from the folder above, nobody else.
TEST_F(WorkFolderTest, AnElevatedProcessMakesItsFolderOwnedAndWritableByTheAdministratorsAlone) {
  std::wstring folder;
  ASSERT_HR(S_OK, folders::WorkFolder(&folder));
  EXPECT_EQ(MachineWorkFolder(), folder);
  ASSERT_EQ(std::vector<std::wstring>{folder}, system_.created);

  handles::UniqueLocalMemory security;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      system_.made[folder].descriptor.c_str(), SDDL_REVISION_1, reinterpret_cast<PSECURITY_DESCRIPTOR*>(security.put()),
      nullptr));
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  ASSERT_TRUE(::GetSecurityDescriptorOwner(security.get(), &owner, &defaulted));
  EXPECT_TRUE(::IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(security.get(), &control, &revision));
  EXPECT_NE(0, control & SE_DACL_PROTECTED);
  BOOL present = FALSE;
  PACL list = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(security.get(), &present, &list, &defaulted));
  ASSERT_TRUE(present && list != nullptr);
  ASSERT_EQ(2u, list->AceCount);
  const WELL_KNOWN_SID_TYPE expected[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(::GetAce(list, i, &entry));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType);
    EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, allowed->Header.AceFlags);
    EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_ALL_ACCESS), allowed->Mask);
    EXPECT_TRUE(::IsWellKnownSid(&allowed->SidStart, expected[i]));
  }

  // Found there by the next run, it is used as it is.
  system_.created.clear();
  ASSERT_HR(S_OK, folders::WorkFolder(&folder));
  for (const std::wstring& made : system_.created) EXPECT_EQ(0u, system_.made.count(made)) << "a probe stays";
  EXPECT_EQ(1u, system_.made.size());
}

TEST_F(WorkFolderTest, APortableInstallationKeepsItsOwnBesideItsData) {
  testsupport::WriteFileBytes(folders::SettingsFilePath(), "[protable]\r\nappdata=1\r\n");
  folders::ForgetPortableFlagForTest();
  std::wstring folder;
  ASSERT_HR(S_OK, folders::WorkFolder(&folder));
  EXPECT_EQ(path::Join(folders::ComponentFolder(), L"AppData\\Update"), folder);
  EXPECT_EQ(1u, system_.made.count(folder));
}

struct FoundFolder {
  const char* name;
  DWORD attributes;
  const wchar_t* descriptor;
  const char* reason;  // the log line's reason; null: the folder is used
};

class FoundWorkFolder : public WorkFolderTest, public ::testing::WithParamInterface<FoundFolder> {};

// One that the component could not have made is moved aside, untouched, and
// the component makes its own in its place: whoever made it first keeps no
// update from running.
TEST_P(FoundWorkFolder, IsUsedOnlyWhenTheComponentCouldHaveMadeIt) {
  const FoundFolder& c = GetParam();
  const std::wstring place = MachineWorkFolder();
  system_.made[place] = FolderDescription{c.attributes, c.descriptor};
  std::wstring folder;
  EXPECT_HR(S_OK, folders::WorkFolder(&folder));
  EXPECT_EQ(place, folder);
  const auto aside = system_.Beginning(place + L".refused-");
  if (c.reason == nullptr) {
    EXPECT_EQ(c.descriptor, system_.made[place].descriptor);
    EXPECT_TRUE(aside.empty());
    EXPECT_TRUE(Lines().empty());
    return;
  }
  ASSERT_EQ(1u, aside.size());
  EXPECT_EQ(c.descriptor, aside[0].second.descriptor);
  EXPECT_EQ(c.attributes, aside[0].second.attributes);
  EXPECT_EQ(folders::kWorkFolderDescriptor, system_.made[place].descriptor);
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), system_.made[place].attributes);
  EXPECT_EQ((std::vector<std::string>{"WorkFolder: " + text::ToNarrow(place, CP_ACP) + " is not used: " + c.reason +
                                      "; moved aside as " + text::ToNarrow(aside[0].first, CP_ACP)}),
            Lines());
  // The next run finds the component's own.
  ASSERT_HR(S_OK, folders::WorkFolder(&folder));
  EXPECT_EQ(1u, system_.Beginning(place + L".refused-").size());
}

constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;

INSTANTIATE_TEST_SUITE_P(
    Cases, FoundWorkFolder,
    ::testing::Values(
        FoundFolder{"MadeByTheComponent", kFolder, folders::kWorkFolderDescriptor, nullptr},
        FoundFolder{"MadeByTheSystemAccount", kFolder, L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", nullptr},
        FoundFolder{"MadeFirstByAUser", kFolder, L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;S-1-5-21-1-2-3-1001)",
                    "it belongs to S-1-5-21-1-2-3-1001"},
        FoundFolder{"AReparsePointLeadingElsewhere", kFolder | FILE_ATTRIBUTE_REPARSE_POINT,
                    folders::kWorkFolderDescriptor, "it is a reparse point"},
        FoundFolder{"AFileInItsPlace", FILE_ATTRIBUTE_ARCHIVE, folders::kWorkFolderDescriptor, "it is not a folder"},
        FoundFolder{"TheAdministratorsButUsersMayAddFiles", kFolder,
                    L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;CI;0x100116;;;BU)", "S-1-5-32-545 may write to it"},
        FoundFolder{"UsersMayWriteWhatItWillHold", kFolder, L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;GW;;;AU)",
                    "S-1-5-11 may write to it"},
        FoundFolder{"NoAccessListAtAll", kFolder, L"O:BA", "S-1-1-0 may write to it"},
        FoundFolder{"ADescriptorThatDoesNotRead", kFolder, L"not a descriptor",
                    "its security descriptor cannot be read"}),
    [](const ::testing::TestParamInfo<FoundFolder>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

const FolderDescription kUsersFolder{FILE_ATTRIBUTE_DIRECTORY,
                                     L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;S-1-5-21-1-2-3-1001)"};

// A user who makes the folder again as soon as it has been moved: a few
// rounds, then the refusal stands; once is not enough to keep the updates
// from running.
TEST_F(WorkFolderTest, AFolderMadeAgainAsSoonAsItIsMovedIsRefusedAfterAFewRounds) {
  const std::wstring place = MachineWorkFolder();
  system_.made[place] = kUsersFolder;
  int again = 100;
  system_.afterMove = [&](const std::wstring& path) {
    if (again-- > 0) system_.made[path] = kUsersFolder;
  };
  std::wstring folder;
  EXPECT_HR(result::kWorkFolderRefused, folders::WorkFolder(&folder));
  EXPECT_EQ(kUsersFolder.descriptor, system_.made[place].descriptor);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ("WorkFolder: " + text::ToNarrow(place, CP_ACP) +
                " is not used: it was made again each time it was moved aside (it belongs to S-1-5-21-1-2-3-1001)",
            lines.back());

  // Made again once only: the next round makes the component's own.
  system_.made.clear();
  system_.made[place] = kUsersFolder;
  again = 1;
  EXPECT_HR(S_OK, folders::WorkFolder(&folder));
  EXPECT_EQ(folders::kWorkFolderDescriptor, system_.made[place].descriptor);
  EXPECT_EQ(2u, system_.Beginning(place + L".refused-").size());
}

// Made in the instant between the look and the make: never taken for the
// component's own, it is judged like any folder found.
TEST_F(WorkFolderTest, AFolderMadeBetweenTheLookAndTheMakeIsJudged) {
  class MadeFirst final : public folders::IFolderSecurity {
   public:
    explicit MadeFirst(KeptDescriptors& kept) : kept_(kept) {}
    bool ProcessIsElevated() override { return true; }
    DWORD CreateFolder(const std::wstring& path, const std::wstring& descriptor) override {
      if (!raced_ && path == MachineWorkFolder()) {
        raced_ = true;
        kept_.made[path] = kUsersFolder;
      }
      return kept_.CreateFolder(path, descriptor);
    }
    DWORD Describe(const std::wstring& path, FolderDescription* description) override {
      return kept_.Describe(path, description);
    }
    DWORD RemoveFolder(const std::wstring& path) override { return kept_.RemoveFolder(path); }
    DWORD MoveAside(const std::wstring& path, const std::wstring& aside) override {
      return kept_.MoveAside(path, aside);
    }

   private:
    KeptDescriptors& kept_;
    bool raced_ = false;
  } racing(system_);
  folders::SetFolderSecurityForTest(&racing);
  std::wstring folder;
  EXPECT_HR(S_OK, folders::WorkFolder(&folder));
  EXPECT_EQ(folders::kWorkFolderDescriptor, system_.made[MachineWorkFolder()].descriptor);
  const auto aside = system_.Beginning(MachineWorkFolder() + L".refused-");
  ASSERT_EQ(1u, aside.size());
  EXPECT_EQ(kUsersFolder.descriptor, aside[0].second.descriptor);
}

// Where the folder cannot be moved, the refusal stands as it did.
TEST_F(WorkFolderTest, AFolderThatCannotBeMovedStaysAndIsRefused) {
  const std::wstring place = MachineWorkFolder();
  system_.made[place] = kUsersFolder;
  system_.moveError = ERROR_ACCESS_DENIED;
  std::wstring folder;
  EXPECT_HR(result::kWorkFolderRefused, folders::WorkFolder(&folder));
  EXPECT_EQ(kUsersFolder.descriptor, system_.made[place].descriptor);
  EXPECT_EQ((std::vector<std::string>{"WorkFolder: " + text::ToNarrow(place, CP_ACP) +
                                      " is not used: it belongs to S-1-5-21-1-2-3-1001, and it cannot be moved "
                                      "aside: system error 5"}),
            Lines());
}

// The system's own move: the entry is renamed with what it holds, and a
// name that is taken is not replaced.
TEST(FolderSecurity, MovesAFolderAsideWithWhatItHoldsAndReplacesNothing) {
  testsupport::TempFolder root;
  const std::wstring found = root.Child(L"OrbilUpdate");
  const std::wstring taken = root.Child(L"taken");
  folders::CreateFolderTree(found);
  folders::CreateFolderTree(taken);
  testsupport::WriteFileBytes(path::Join(found, L"planted.txt"), "a user's");
  folders::IFolderSecurity& system = folders::FolderSecurity();
  const DWORD refused = system.MoveAside(found, taken);
  EXPECT_TRUE(refused == ERROR_ALREADY_EXISTS || refused == ERROR_FILE_EXISTS) << refused;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), system.MoveAside(found, root.Child(L"OrbilUpdate.refused-1-1")));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(found.c_str()));
  EXPECT_EQ("a user's", testsupport::ReadFileBytes(root.Child(L"OrbilUpdate.refused-1-1\\planted.txt")));
  EXPECT_TRUE(testsupport::NamesIn(taken).empty());
}

}  // namespace
