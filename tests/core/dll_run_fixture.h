#pragma once
// Whole updates as a host runs them: a copy of orbilupd.dll in a folder of
// its own (portable, log on, its proxy settings file pointing at the tests'
// server), driven through the public header, and an installation whose
// files, registry values and backups the test looks at afterwards. The hosts
// of the URLs are under the first accepted domain of the build; the server
// answers them as a proxy.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "foundation/base/win_module.h"
#include "foundation/digests/crc32.h"
#include "foundation/files/path_string.h"
#include "orbilupd.h"
#include "product/product_folders.h"
#include "tests/doubles/http_test_server.h"
#include "tests/engine/recording_callback.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/temp_folder.h"

namespace coretest {

using enginetest::RecordingCallback;
using testhttp::Response;
using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

constexpr wchar_t kVersionsKey[] = L"SOFTWARE\\Orbil\\update";

inline std::wstring CrcOf(const std::string& bytes) {
  return text::ToWide(checksum::Crc32Hex(checksum::Crc32(0, bytes.data(), bytes.size())), CP_ACP);
}

inline std::string Fixture(const wchar_t* name) {
  return ReadFileBytes(path::Join(path::Join(folders::HostFolder(), L"version_fixtures"), name));
}

// A data library file: the "HLRZ" header of version a.0.0.0, then a body.
inline std::string Library(std::uint32_t a, std::size_t body) {
  std::string bytes(80 + body, 'L');
  const auto put = [&bytes](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  bytes.replace(0, 4, "HLRZ");
  put(8, 0);
  put(12, a << 16);
  put(24, static_cast<std::uint32_t>(bytes.size()));
  put(36, 80);
  put(40, static_cast<std::uint32_t>(body));
  return bytes;
}

inline void ForgetVersion(const std::wstring& name) {
  handles::UniqueRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVersionsKey, 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS) {
    ::RegDeleteValueW(key.get(), name.c_str());
  }
}

class DllRunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring dll = folder_.Child(L"orbilupd.dll");
    ASSERT_TRUE(::CopyFileW(path::Join(folders::HostFolder(), L"orbilupd.dll").c_str(), dll.c_str(), FALSE));
    WriteFileBytes(folder_.Child(L"zpd.ini"), "[protable]\r\nappdata=1\r\n[log]\r\nenable=1\r\n");
    folders::CreateFolderTree(folder_.Child(L"AppData\\Config"));
    WriteFileBytes(folder_.Child(L"AppData\\Config\\orbil_proxy.ini"),
                   "[proxy]\r\ntype=1\r\nhost=127.0.0.1\r\nport=" + text::ToNarrow(server_.PortText(), CP_ACP) +
                       "\r\n");
    server_.EnableProxyMode();
    // The component's temporary folder, and with it its download folder and
    // the backups, lies in the test's folder.
    folders::CreateFolderTree(folder_.Child(L"tmp"));
    temp_ = std::make_unique<testsupport::ScopedTempFolder>(folder_.Child(L"tmp"));

    ASSERT_EQ(S_OK, module_.Load(dll.c_str()));
    const auto create = module_.ProcAs<OrbilCreateObjectFn>("CreateObject");
    ASSERT_NE(nullptr, create);
    void* object = nullptr;
    ASSERT_HR(S_OK, create(IID_IFreshet2, &object));
    policy_ = static_cast<IFreshet2*>(object);
    sink_.root = folder_.path();
    policy_->SetCallbacks(&sink_, nullptr);
    policy_->BindDecompressor();
  }
  void TearDown() override {
    if (policy_ != nullptr) {
      policy_->ReleaseDecompressor();
      EXPECT_EQ(0u, policy_->Release());
    }
    module_.Free();
    temp_.reset();
    for (const std::wstring& name : versions_) ForgetVersion(name);
  }

  static std::wstring ServerUrl(const std::wstring& path) {
    return L"http://files" + settings::AcceptedDomains()[0] + path;
  }

  void Put(const std::wstring& relative, const std::string& bytes) {
    std::wstring parent = folder_.Child(relative);
    path::RemoveLastElement(parent);
    folders::CreateFolderTree(parent);
    WriteFileBytes(folder_.Child(relative), bytes);
  }
  std::string Read(const std::wstring& relative) const {
    return FileExists(folder_.Child(relative)) ? ReadFileBytes(folder_.Child(relative)) : std::string("(none)");
  }

  // A library section and a program file section per file, in module
  // h11host; "{dir}" stands for the test's folder.
  std::wstring Manifest(const std::vector<std::pair<std::wstring, std::string>>& libraries,
                        const std::vector<std::pair<std::wstring, std::string>>& programs) const {
    std::wstring libList, binList, sections;
    for (const auto& file : libraries) {
      libList += (libList.empty() ? L"" : L",") + file.first;
      sections += L"[" + file.first + L"]\npath={dir}\\Lib\n3rd=1\nver=2.0.0.0\n" + Source(file.first, file.second);
    }
    for (const auto& file : programs) {
      binList += (binList.empty() ? L"" : L",") + file.first;
      sections += L"[" + file.first + L"]\npath={dir}\\Program\nver=2.0.0.0\n" + Source(file.first, file.second);
    }
    std::wstring text = L"[main]\nmodule=h11host\n[h11host]\nlibfile=" + libList + L"\nbinfile=" + binList + L"\n" +
                        sections;
    return enginetest::ReplaceAll(text, L"{dir}", folder_.path());
  }
  static std::wstring Source(const std::wstring& name, const std::string& bytes) {
    return L"url=" + ServerUrl(L"/files/" + name + L".pack") + L"\ncrc=" + CrcOf(bytes) + L"\nfilesize=" +
           std::to_wstring(bytes.size()) + L"\n";
  }
  void Serve(const std::string& path, const std::string& bytes) {
    server_.Expect(path, Response::Ok(testsupport::Packed(bytes)));
  }

  std::string Log() const { return Read(L"AppData\\Data\\Log\\update.log"); }

  testsupport::TempFolder folder_;
  testhttp::HttpTestServer server_;
  WinMod::CWinModule module_;
  IFreshet2* policy_ = nullptr;
  RecordingCallback sink_;
  std::unique_ptr<testsupport::ScopedTempFolder> temp_;
  std::vector<std::wstring> versions_{L"h11_core.lib", L"h11_sig.lib"};
};

}  // namespace coretest
