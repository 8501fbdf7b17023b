// A program-set replacement that ends its own process at one file operation,
// for the crash matrix (tests/engine/replacement_crash_test.cpp): three
// program files a.dll, b.dll and c.dll of group e11crash, installed in
// <case>\bin, new versions at <case>\download\e11crash, the case folder the
// work folder (the backups and the journal under <case>\update). It counts every file operation of the replacement (journal
// writes included) and, at operation k, terminates itself at once: no
// destructor, no flush, no cleanup, as a power cut or a killed host would.
//   replacement_crash_child <case folder> now|defer <k> [inside]
// With "defer" it holds bin\b.dll open without sharing, so that the set goes
// to the restart. It ends just before operation k, or with "inside", when
// operation k writes the journal, in the middle of that write: the plan
// written to its temporary file but not renamed, half a step's line
// appended. With k = 0 it runs to the end and prints
// "operations <n> result <hr>".

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/file_operations.h"
#include "engine/file_replacement.h"
#include "engine/upd_run_context.h"
#include "foundation/base/handles.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/path_string.h"
#include "product/work_folder.h"
#include "tests/support/null_update_sink.h"

namespace {

constexpr UINT kKilledExitCode = 99;

class KillingFileOps final : public engine::IFileOperations {
 public:
  KillingFileOps(unsigned killAt, bool inside) : killAt_(killAt), inside_(inside) {}
  unsigned Count() const { return count_; }

  DWORD Move(const std::wstring& from, const std::wstring& to) override {
    Next();
    return system_.Move(from, to);
  }
  DWORD MoveReplacing(const std::wstring& from, const std::wstring& to) override {
    Next();
    return system_.MoveReplacing(from, to);
  }
  DWORD MoveOpenFile(HANDLE file, const std::wstring& from, const std::wstring& to) override {
    Next();
    return system_.MoveOpenFile(file, from, to);
  }
  DWORD Copy(const std::wstring& from, const std::wstring& to) override {
    Next();
    return system_.Copy(from, to);
  }
  DWORD Delete(const std::wstring& path) override {
    Next();
    return system_.Delete(path);
  }
  DWORD ReplaceAtRestart(const std::wstring& from, const std::wstring& to) override {
    Next();
    return system_.ReplaceAtRestart(from, to);
  }
  DWORD DeleteAtRestart(const std::wstring& path) override {
    Next();
    return system_.DeleteAtRestart(path);
  }
  DWORD CancelAtRestart(const std::vector<std::wstring>& sources) override {
    Next();
    return system_.CancelAtRestart(sources);
  }
  DWORD WriteWhole(const std::wstring& path, const std::string& bytes) override {
    if (NextIsCutInside()) {
      atomic_file::Replace(path, [&bytes](const std::wstring& temporary) {
        Write(temporary, CREATE_ALWAYS, bytes);
        End();
        return true;
      });
    }
    Next();
    return system_.WriteWhole(path, bytes);
  }
  DWORD Append(const std::wstring& path, const std::string& bytes, bool flush) override {
    if (NextIsCutInside()) {
      Write(path, OPEN_EXISTING, bytes.substr(0, bytes.size() / 2));
      End();
    }
    Next();
    return system_.Append(path, bytes, flush);
  }

 private:
  static void End() { ::TerminateProcess(::GetCurrentProcess(), kKilledExitCode); }

  static void Write(const std::wstring& path, DWORD disposition, const std::string& bytes) {
    handles::UniqueFile file(
        ::CreateFileW(path.c_str(), FILE_APPEND_DATA, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }

  // Operation k does not happen: the process ends just before it.
  void Next() {
    if (++count_ == killAt_) End();
  }
  bool NextIsCutInside() const { return inside_ && count_ + 1 == killAt_; }

  engine::IFileOperations& system_ = engine::FileOps();
  unsigned killAt_;
  bool inside_;
  unsigned count_ = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && !(argc == 5 && std::wstring(argv[4]) == L"inside")) {
    std::fprintf(stderr, "usage: replacement_crash_child <case folder> now|defer <k> [inside]\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  const bool defer = std::wstring(argv[2]) == L"defer";
  const unsigned killAt = static_cast<unsigned>(std::wcstoul(argv[3], nullptr, 10));

  folders::SetWorkFolderForTest(folder);
  handles::UniqueFile held;
  if (defer) {
    held.reset(::CreateFileW(path::Join(folder, L"bin\\b.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held) return 3;
  }

  testsupport::NullUpdateSink sink;
  UpdRunContext run;
  run.downloadFolder = path::Join(folder, L"download");
  run.callback = &sink;
  for (const wchar_t* name : {L"a.dll", L"b.dll", L"c.dll"}) {
    manifest::FileEntry entry;
    entry.kind = manifest::kFileProgram;
    entry.group = L"e11crash";
    entry.fileName = entry.targetName = name;
    entry.path = path::Join(folder, L"bin");
    run.updateInfo.binFiles.Append(entry);
  }

  KillingFileOps ops(killAt, argc == 5);
  engine::SetFileOperationsForTest(&ops);
  const HRESULT hr = engine::UpdateBinFiles(run);
  engine::SetFileOperationsForTest(nullptr);
  std::printf("operations %u result %lx\n", ops.Count(), static_cast<unsigned long>(hr));
  return 0;
}
