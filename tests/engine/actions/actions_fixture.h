#pragma once
// The ground the action tests stand on: an installation folder of the
// test's own ("{dir}" in texts), the signed doubles built under
// <bin>/signing, the record the doubles keep of what they were asked
// (tests/doubles/double_record.h), the log of the run, the fixture
// publisher as the only trusted one, and a recorder in place of the shell.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "manifest/shell_start.h"
#include "product/product_folders.h"
#include "tests/support/log_lines.h"
#include "tests/support/temp_folder.h"

namespace actiontest {

// The name the signing fixtures give their trusted certificate.
const std::wstring kFixturePublisher = L"Orbil Fixture Publisher";

// trusted, untrusted or unsigned copy of a double, as built.
inline std::wstring Signed(const std::wstring& kind, const std::wstring& name) {
  return path::Join(path::Join(path::Join(folders::HostFolder(), L"signing"), kind), name);
}

inline std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// One call that would have gone to ShellExecuteW.
struct ShellCall {
  std::wstring verb;
  std::wstring file;
  std::wstring parameters;
  bool folderGiven;
  INT show;

  bool operator==(const ShellCall& other) const {
    return verb == other.verb && file == other.file && parameters == other.parameters &&
           folderGiven == other.folderGiven && show == other.show;
  }
};

inline void PrintTo(const ShellCall& call, std::ostream* os) {
  *os << "{" << text::ToNarrow(call.verb, CP_UTF8) << ", " << text::ToNarrow(call.file, CP_UTF8) << ", \""
      << text::ToNarrow(call.parameters, CP_UTF8) << "\", " << (call.folderGiven ? "folder" : "no folder") << ", "
      << call.show << "}";
}

inline std::vector<ShellCall>& ShellCalls() {
  static std::vector<ShellCall> calls;
  return calls;
}

inline HINSTANCE WINAPI RecordShellCall(HWND, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                                        const wchar_t* folder, INT show) {
  ShellCalls().push_back({verb ? verb : L"(null)", file ? file : L"(null)", parameters ? parameters : L"(null)",
                          folder != nullptr, show});
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));  // what the shell gives for a start
}

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::Values values{settings::UpdateBaseUrl(), settings::AcceptedDomains(),
                            {L"Orbil Other Publisher", kFixturePublisher}};
    settings::OverrideForTest(&values);
    ::SetEnvironmentVariableW(L"ORBIL_DOUBLE_RECORD", RecordPath().c_str());
    ShellCalls().clear();
    shellstart::OverrideForTest(RecordShellCall);
    GetLog()->Configure(folder_.Child(L"update.log"), true);
  }

  void TearDown() override {
    GetLog()->Configure(L"", false);
    shellstart::OverrideForTest(nullptr);
    ::SetEnvironmentVariableW(L"ORBIL_DOUBLE_RECORD", nullptr);
    ::SetEnvironmentVariableW(L"ORBIL_HELPER_REFUSE", nullptr);
    settings::OverrideForTest(nullptr);
  }

  const std::wstring& Dir() const { return folder_.path(); }
  std::wstring At(const std::wstring& relative) const { return folder_.Child(relative); }

  // Copies a built double into the installation; returns its full path.
  std::wstring Install(const std::wstring& kind, const std::wstring& name, const std::wstring& relative) {
    const std::wstring target = At(relative);
    std::wstring parent = target;
    path::RemoveLastElement(parent);
    folders::CreateFolderTree(parent);
    EXPECT_TRUE(::CopyFileW(Signed(kind, name).c_str(), target.c_str(), FALSE))
        << "double not built: " << text::ToNarrow(Signed(kind, name), CP_UTF8);
    return target;
  }

  void Put(const std::wstring& relative, const std::string& bytes) {
    const std::wstring target = At(relative);
    std::wstring parent = target;
    path::RemoveLastElement(parent);
    folders::CreateFolderTree(parent);
    testsupport::WriteFileBytes(target, bytes);
  }

  bool Exists(const std::wstring& relative) const { return testsupport::FileExists(At(relative)); }

  // "{dir}" for the installation folder and "{bin}" for the test's own.
  std::wstring Expand(const std::wstring& text) const {
    return Replace(Replace(text, L"{dir}", Dir()), L"{bin}", folders::HostFolder());
  }
  std::wstring Abbreviate(const std::wstring& text) const {
    return Replace(Replace(text, Dir(), L"{dir}"), folders::HostFolder(), L"{bin}");
  }

  // A manifest file written into the installation (UTF-8 with its mark).
  std::wstring WriteManifest(const std::wstring& text) {
    const std::wstring manifestPath = At(L"update.ini");
    testsupport::WriteFileBytes(manifestPath, "\xEF\xBB\xBF" + text::ToNarrow(Expand(text), CP_UTF8));
    return manifestPath;
  }

  // What the doubles recorded, one line each, paths abbreviated.
  std::vector<std::wstring> Records() const {
    std::vector<std::wstring> lines;
    if (!testsupport::FileExists(RecordPath())) return lines;
    const std::wstring all = text::ToWide(testsupport::ReadFileBytes(RecordPath()), CP_UTF8);
    std::size_t begin = 0;
    for (std::size_t end; (end = all.find(L'\n', begin)) != std::wstring::npos; begin = end + 1) {
      lines.push_back(Abbreviate(all.substr(begin, end - begin)));
    }
    return lines;
  }
  void ForgetRecords() const { ::DeleteFileW(RecordPath().c_str()); }

  // The message parts of the log lines (after the time and two blanks),
  // decoded from code page 936, paths abbreviated.
  std::vector<std::wstring> LogMessages() const {
    std::vector<std::wstring> messages;
    for (const std::string& message : testsupport::ReadLogMessages(folder_.Child(L"update.log"))) {
      messages.push_back(Abbreviate(text::ToWide(message, 936)));
    }
    return messages;
  }
  void ForgetLog() const { ::DeleteFileW(folder_.Child(L"update.log").c_str()); }

 private:
  std::wstring RecordPath() const { return folder_.Child(L"record.txt"); }

  testsupport::TempFolder folder_;
};

}  // namespace actiontest
