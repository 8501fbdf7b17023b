#include "product/product_folders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/files/path_string.h"
#include "tests/support/temp_folder.h"

namespace {

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class ProductFoldersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ::DeleteFileW(folders::SettingsFilePath().c_str());
    testsupport::RemoveTree(path::Join(folders::ComponentFolder(), L"AppData"));
    folders::ForgetPortableFlagForTest();
  }
};

TEST_F(ProductFoldersTest, ComponentAndHostFolderHoldTheRunningModule) {
  // Linked into this test, the component's module is the test program.
  const std::wstring exe = folders::HostExecutablePath();
  EXPECT_EQ(folders::HostFolder(), folders::ComponentFolder());
  EXPECT_EQ(path::Join(folders::HostFolder(), path::FileNamePart(exe)), exe);
  EXPECT_EQ(path::Join(folders::HostFolder(), L"Lib"), folders::LibFolder());
  EXPECT_TRUE(IsFolder(folders::ModFolder()));
}

TEST_F(ProductFoldersTest, NormalLayoutWithoutSettingsFile) {
  folders::ForgetPortableFlagForTest();
  const std::wstring root = folders::DataRoot();
  EXPECT_EQ(L"Orbil", path::FileNamePart(root));
  EXPECT_EQ(path::Join(root, L"Data"), folders::DataFolder());
  EXPECT_EQ(path::Join(root, L"Data\\Log"), folders::LogFolder());
  EXPECT_TRUE(IsFolder(folders::LogFolder()));
  EXPECT_TRUE(IsFolder(folders::ConfigFolder()));
}

TEST_F(ProductFoldersTest, PortableLayoutPutsDataBesideComponent) {
  testsupport::WriteFileBytes(folders::SettingsFilePath(), "[protable]\r\nappdata=1\r\n");
  folders::ForgetPortableFlagForTest();
  EXPECT_EQ(path::Join(folders::ComponentFolder(), L"AppData\\Data"), folders::DataFolder());
  EXPECT_TRUE(IsFolder(folders::DataFolder()));
}

TEST_F(ProductFoldersTest, PortableFlagIsReadOncePerProcess) {
  folders::ForgetPortableFlagForTest();
  const std::wstring normal = folders::DataFolder();
  testsupport::WriteFileBytes(folders::SettingsFilePath(), "[protable]\r\nappdata=1\r\n");
  EXPECT_EQ(normal, folders::DataFolder());
}

TEST_F(ProductFoldersTest, TempFolderHasNoTrailingSeparator) {
  const std::wstring temp = folders::TempFolder();
  ASSERT_FALSE(temp.empty());
  EXPECT_NE(L'\\', temp.back());
  EXPECT_TRUE(IsFolder(temp));
}

}  // namespace
