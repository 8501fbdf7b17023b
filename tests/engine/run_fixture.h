#pragma once
// A real update run for the tests: an installation in the test's own folder
// (program files with version resources, library files with headers), the
// manifest and the file packs served by the tests' HTTP server on 127.0.0.1,
// the real zlib1.dll, and a callback that writes down everything the run
// tells the host, in order. The work folder is the test's folder for the
// length of the test (and the temporary folder of the process points into
// it), so the backups of replaced files are the test's own.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_operations.h"
#include "engine/restart_list.h"
#include "engine/upd_run_context.h"
#include "engine/update_run.h"
#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/digests/crc32.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "tests/doubles/http_test_server.h"
#include "tests/engine/recording_callback.h"
#include "tests/manifest/fixtures/installation.h"
#include "tests/support/log_lines.h"
#include "tests/support/loopback_settings.h"
#include "tests/support/packed_bytes.h"
#include "tests/support/temp_folder.h"
#include "transfer/pack_decoder.h"

namespace enginetest {

inline std::string Narrow(const std::wstring& wide) { return text::ToNarrow(wide, CP_UTF8); }

inline std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
  return manifesttest::Replace(std::move(text), from, to);
}

// One zlib stream of the bytes, as the server keeps its packs.
using testsupport::Packed;

inline std::wstring CrcOf(const std::string& bytes) {
  const std::string hex = checksum::Crc32Hex(checksum::Crc32(0, bytes.data(), bytes.size()));
  return std::wstring(hex.begin(), hex.end());
}

// The bytes of a fixture program with a version resource.
inline std::string Versioned(const std::wstring& fixture) {
  return testsupport::ReadFileBytes(manifesttest::VersionFixture(fixture));
}

// The files below folder, as paths relative to it ("group\name").
inline void FilesBelow(const std::wstring& folder, std::vector<std::wstring>* found,
                       const std::wstring& prefix = std::wstring()) {
  WIN32_FIND_DATAW data;
  handles::UniqueFind find(::FindFirstFileW(path::Join(folder, L"*").c_str(), &data));
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      FilesBelow(path::Join(folder, name), found, prefix + name + L"\\");
    } else {
      found->push_back(prefix + name);
    }
  } while (::FindNextFileW(find.get(), &data));
}

// Whether the system's list of moves due at the restart (in this prefix)
// holds an entry that moves source.
inline bool WaitsForTheRestart(const std::wstring& source) {
  std::vector<engine::PendingMove> moves;
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), engine::ReadRestartList(&moves));
  for (const engine::PendingMove& move : moves) {
    if (engine::SamePath(move.source, source)) return true;
  }
  return false;
}

// The system's file operations, each written down as it happens:
// "<operation> <path> [<path>] = <error>", paths below the test's folder
// with "{dir}" in its place.
class RecordingFileOps : public engine::IFileOperations {
 public:
  std::wstring root;
  std::vector<std::string> calls;

  DWORD Move(const std::wstring& from, const std::wstring& to) override {
    return Add("move", from, to, system_->Move(from, to));
  }
  DWORD MoveReplacing(const std::wstring& from, const std::wstring& to) override {
    return Add("move-replacing", from, to, system_->MoveReplacing(from, to));
  }
  DWORD MoveOpenFile(HANDLE file, const std::wstring& from, const std::wstring& to) override {
    return Add("move-open", from, to, system_->MoveOpenFile(file, from, to));
  }
  DWORD Copy(const std::wstring& from, const std::wstring& to) override {
    return Add("copy", from, to, system_->Copy(from, to));
  }
  DWORD Delete(const std::wstring& path) override { return Add("delete", path, L"", system_->Delete(path)); }
  DWORD ReplaceAtRestart(const std::wstring& from, const std::wstring& to) override {
    return Add("restart-replace", from, to, system_->ReplaceAtRestart(from, to));
  }
  DWORD DeleteAtRestart(const std::wstring& path) override {
    return Add("restart-delete", path, L"", system_->DeleteAtRestart(path));
  }
  DWORD CancelAtRestart(const std::vector<std::wstring>& sources) override {
    std::wstring named;
    for (const std::wstring& source : sources) named += (named.empty() ? L"" : L",") + source;
    return Add("restart-cancel", named, L"", system_->CancelAtRestart(sources));
  }
  DWORD WriteWhole(const std::wstring& path, const std::string& bytes) override {
    return Add("write", path, L"", system_->WriteWhole(path, bytes));
  }
  DWORD Append(const std::wstring& path, const std::string& bytes, bool flush) override {
    return Add(flush ? "append-flushed" : "append", path, L"", system_->Append(path, bytes, flush));
  }

  // The calls of one operation ("restart-replace"...), without the result.
  std::vector<std::string> Of(const std::string& operation) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
      if (call.compare(0, operation.size() + 1, operation + " ") == 0) {
        found.push_back(call.substr(operation.size() + 1, call.rfind(" = ") - operation.size() - 1));
      }
    }
    return found;
  }

 private:
  DWORD Add(const char* operation, const std::wstring& from, const std::wstring& to, DWORD error) {
    std::wstring line = Replace(from, root, L"{dir}");
    if (!to.empty()) line += L" " + Replace(to, root, L"{dir}");
    calls.push_back(std::string(operation) + " " + Narrow(line) + " = " + std::to_string(error));
    return error;
  }
  engine::IFileOperations* system_ = &engine::FileOps();
};

using testsupport::ScopedTempFolder;
using testsupport::ScopedWorkFolder;

class RunFixture : public ::testing::Test {
 protected:
  RunFixture() : temp_(MakeFolder(folder_.Child(L"tmp"))), work_(folder_.path()) {
    testsupport::AcceptLoopbackHost();
    BindDecompressor();
    callback_.root = Dir();
    ops_.root = Dir();
    engine::SetFileOperationsForTest(&ops_);
    run_.downloadFolder = MakeFolder(folder_.Child(L"download"));
    run_.manifestUrl = server_.Url("/orbil/quick.pack");
    run_.manifestName = L"quick.ini";
    run_.callback = &callback_;
  }
  ~RunFixture() override {
    held_.clear();
    engine::SetFileOperationsForTest(nullptr);
    testsupport::RestoreBuiltInSettings();
    GetLog()->Configure(L"", false);
  }

  const std::wstring& Dir() const { return folder_.path(); }
  std::wstring At(const std::wstring& relative) const { return folder_.Child(relative); }
  std::wstring BackupOf(const std::wstring& group, const std::wstring& name) const {
    return At(L"update\\" + group + L"\\" + name);
  }
  std::wstring DownloadedAt(const std::wstring& group, const std::wstring& name) const {
    return path::Join(path::Join(run_.downloadFolder, group), name);
  }

  void Put(const std::wstring& relative, const std::string& bytes) {
    std::wstring parent = At(relative);
    path::RemoveLastElement(parent);
    folders::CreateFolderTree(parent);
    testsupport::WriteFileBytes(At(relative), bytes);
  }
  std::string Read(const std::wstring& relative) const {
    return testsupport::FileExists(At(relative)) ? testsupport::ReadFileBytes(At(relative)) : std::string("(none)");
  }
  bool Exists(const std::wstring& relative) const { return testsupport::FileExists(At(relative)); }

  // Opens the file without sharing until the test ends: moving, renaming or
  // deleting it fails with a sharing violation.
  void Hold(const std::wstring& path) {
    handles::UniqueFile file(
        ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid()) << Narrow(path);
    held_.push_back(std::move(file));
  }
  void ReleaseHeld() { held_.clear(); }

  // The manifest with "{dir}" for the test's folder and "{url}" for the
  // server, served packed at /orbil/quick.pack.
  // With optional set, a run that never asks for it is no failure.
  void ServeManifest(const std::wstring& text, bool optional = false) {
    const std::wstring expanded = Replace(Replace(text, L"{dir}", Dir()), L"{url}", server_.Url(""));
    const testhttp::Response response = testhttp::Response::Ok(Packed(text::ToNarrow(expanded, CP_ACP)));
    if (optional) {
      server_.Optional("/orbil/quick.pack", response);
    } else {
      server_.Expect("/orbil/quick.pack", response);
    }
  }
  void ServeFile(const std::string& path, const std::string& content, int times = 1) {
    server_.Expect(path, testhttp::Response::Ok(Packed(content)), times);
  }

  void StartLog() { GetLog()->Configure(At(L"engine.log"), true); }
  // The message parts of the log lines, as written: code page 936 bytes.
  std::vector<std::string> LogMessages() const { return testsupport::ReadLogMessages(At(L"engine.log")); }
  static std::string Cp936(const std::wstring& line) { return text::ToNarrow(line, 936); }

  static std::wstring MakeFolder(const std::wstring& folder) {
    folders::CreateFolderTree(folder);
    return folder;
  }

  testsupport::TempFolder folder_;
  ScopedTempFolder temp_;
  ScopedWorkFolder work_;
  manifesttest::InstalledVersions versions_;
  testhttp::HttpTestServer server_;
  RecordingCallback callback_;
  RecordingFileOps ops_;
  UpdRunContext run_;
  std::vector<handles::UniqueFile> held_;
};

}  // namespace enginetest
