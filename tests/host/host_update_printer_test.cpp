// The host's reading of an update run: which files it calls replaced,
// deferred, kept or failed from the component's reports, the exit code it
// ends with, and one line per event when its output is no console.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "host/ctrl_c.h"
#include "host/output.h"
#include "foundation/files/path_string.h"
#include "host/restart_lines.h"
#include "host/update_printer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using host::FileOutcome;

class UpdatePrinterTest : public ::testing::Test {
 protected:
  UpdatePrinterTest()
      : out_(Open(L"out.txt")), err_(Open(L"err.txt")), output_(out_.get(), err_.get()), printer_(output_, false) {}
  ~UpdatePrinterTest() override { host::ForgetStopRequestForTest(); }

  handles::UniqueFile Open(const std::wstring& name) {
    return handles::UniqueFile(::CreateFileW(folder_.Child(name).c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  std::vector<std::string> Lines() const {
    return testsupport::SplitLines(testsupport::ReadFileBytes(folder_.Child(L"out.txt")));
  }
  bool HasLine(const std::string& line) const {
    for (const std::string& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }
  std::string AllLines() const {
    std::string all;
    for (const std::string& l : Lines()) all += l + "\n";
    return all;
  }

  OrbilFileEntry Entry(const wchar_t* group, const wchar_t* name, DWORD kind, const wchar_t* version) {
    OrbilFileEntry e = {};
    e.kind = kind;
    e.group = group;
    e.fileName = name;
    e.targetName = name;
    e.version = version;
    e.url = L"";
    e.path = L"C:\\app";
    e.crc = L"";
    e.notify = L"";
    return e;
  }

  // The statuses and reports of a library stage with the given files, all
  // replaced unless replace says otherwise.
  void LibraryStageStart() {
    printer_.OnUpdateStatus(1, 0);
    printer_.OnUpdateStatus(2, 5);
    printer_.OnUpdateStatus(3, 10);
    printer_.OnUpdateType(0);
  }
  void LibraryStageEnd() {
    printer_.OnUpdateStatus(5, 49);
    printer_.OnUpdateStatus(6, 49);
    printer_.OnUpdateStatus(8, 49);
  }
  void ProgramStageStart(const std::vector<std::wstring>& names) {
    printer_.OnUpdateStatus(3, 60);
    printer_.OnUpdateType(1);
    for (const std::wstring& name : names) {
      printer_.OnBinFileInfo((L"http://files.orbil.com/" + name + L".pack").c_str(), name.c_str(), name.c_str(),
                             L"C:\\app", L"", L"", L"2.0.0.0", 100, 0, 0, 3);
    }
  }
  void PreUpdate(const std::vector<std::wstring>& names, DWORD kind = 3) {
    for (const std::wstring& name : names) printer_.OnPreUpdateFile(L"core", name.c_str(), kind, L"2.0.0.0", L"");
  }

  testsupport::TempFolder folder_;
  handles::UniqueFile out_;
  handles::UniqueFile err_;
  host::Output output_;
  host::UpdatePrinter printer_;
};

// Three program files, the second in use: the first is replaced and then
// put back, and all three wait for the next restart.
TEST_F(UpdatePrinterTest, ASetWithAFileInUseIsDeferredAsAWhole) {
  LibraryStageStart();
  printer_.OnUpdateStatus(4, 40);
  printer_.OnBeforeReplace(0);
  LibraryStageEnd();
  ProgramStageStart({L"a.exe", L"b.dll", L"c.dll"});
  printer_.OnUpdateStatus(3, 70);
  printer_.OnUpdateStatus(3, 80);
  printer_.OnUpdateStatus(4, 90);
  PreUpdate({L"a.exe", L"b.dll", L"c.dll"});
  printer_.OnBeforeReplace(1);
  OrbilFileEntry a = Entry(L"core", L"a.exe", 3, L"2.0.0.0");
  OrbilFileEntry b = Entry(L"core", L"b.dll", 3, L"2.0.0.0");
  OrbilFileEntry c = Entry(L"core", L"c.dll", 3, L"2.0.0.0");
  printer_.OnReplaceFile(L"core", L"C:\\app\\a.exe", &a, 0, 0);
  printer_.OnReplaceFile(L"core", L"C:\\app\\a.exe", &a, 1, 0);
  printer_.OnFileReplaced(L"core", L"C:\\app\\a.exe", &a);
  printer_.OnReplaceFile(L"core", L"C:\\app\\b.dll", &b, 0, ERROR_SHARING_VIOLATION);
  printer_.OnReplaceFile(L"core", L"C:\\app\\b.dll", &b, 0, 0);
  printer_.OnReplaceFile(L"core", L"C:\\app\\b.dll", &b, 2, 0);
  printer_.OnFileReplaced(L"core", L"C:\\app\\b.dll", &b);
  printer_.OnReplaceFile(L"core", L"C:\\app\\c.dll", &c, 0, 0);
  printer_.OnReplaceFile(L"core", L"C:\\app\\c.dll", &c, 2, 0);
  printer_.OnFileReplaced(L"core", L"C:\\app\\c.dll", &c);
  printer_.OnReplaceFile(L"core", L"C:\\app\\a.exe", &a, 2, 0);  // second pass
  printer_.OnUpdateStatus(5, 99);
  printer_.OnUpdateStatus(7, 99);
  printer_.OnUpdateStatus(9, 100);

  EXPECT_EQ(host::kExitRestartPending, printer_.Conclude(S_OK));
  for (const host::FileRecord& record : printer_.Files()) {
    EXPECT_EQ(FileOutcome::kDeferred, record.outcome) << std::string(record.fileName.begin(), record.fileName.end());
  }
  EXPECT_TRUE(HasLine("deferred    a.exe 2.0.0.0 -> C:\\app\\a.exe at the next restart")) << AllLines();
  EXPECT_TRUE(HasLine("update finished: 0 replaced, 3 deferred to the next restart, 0 kept, 0 failed; restart "
                      "Windows to complete it"))
      << AllLines();
}

TEST_F(UpdatePrinterTest, EveryFileReplacedEndsDone) {
  LibraryStageStart();
  printer_.OnUpdateStatus(4, 40);
  printer_.OnPreUpdateFile(L"sig", L"virus.lib", 1, L"2.0.0.5", L"");
  OrbilFileEntry lib = Entry(L"sig", L"virus.lib", 1, L"2.0.0.5");
  printer_.OnReplaceFile(L"sig", L"C:\\app\\Lib\\virus.lib", &lib, 0, 0);
  printer_.OnReplaceFile(L"sig", L"C:\\app\\Lib\\virus.lib", &lib, 1, 0);
  printer_.OnFileReplaced(L"sig", L"C:\\app\\Lib\\virus.lib", &lib);
  LibraryStageEnd();
  ProgramStageStart({L"a.exe"});
  printer_.OnUpdateStatus(4, 90);
  PreUpdate({L"a.exe"});
  OrbilFileEntry a = Entry(L"core", L"a.exe", 3, L"2.0.0.0");
  printer_.OnReplaceFile(L"core", L"C:\\app\\a.exe", &a, 1, 0);
  printer_.OnFileReplaced(L"core", L"C:\\app\\a.exe", &a);
  printer_.OnUpdateStatus(5, 99);
  printer_.OnUpdateStatus(7, 99);
  printer_.OnUpdateStatus(9, 100);

  EXPECT_EQ(host::kExitDone, printer_.Conclude(S_OK));
  EXPECT_TRUE(HasLine("replaced    virus.lib 2.0.0.5 -> C:\\app\\Lib\\virus.lib")) << AllLines();
  EXPECT_TRUE(HasLine("update finished: 2 replaced, 0 deferred to the next restart, 0 kept, 0 failed")) << AllLines();
}

// A library whose installed copy cannot be moved aside keeps its old
// version; a program file of a module whose other download failed is kept.
TEST_F(UpdatePrinterTest, FilesNotUpdatedFailTheRunAndSayWhy) {
  LibraryStageStart();
  printer_.OnUpdateStatus(4, 40);
  printer_.OnPreUpdateFile(L"sig", L"virus.lib", 1, L"2.0.0.5", L"");
  OrbilFileEntry lib = Entry(L"sig", L"virus.lib", 1, L"2.0.0.5");
  printer_.OnReplaceFile(L"sig", L"C:\\app\\Lib\\virus.lib", &lib, 0, ERROR_ACCESS_DENIED);
  printer_.OnFileReplaced(L"sig", L"C:\\app\\Lib\\virus.lib", &lib);
  LibraryStageEnd();
  ProgramStageStart({L"a.exe", L"b.dll"});
  printer_.OnUpdateError(3, static_cast<HRESULT>(0xA0060194), L"http://files.orbil.com/a.exe.pack");
  printer_.OnUpdateStatus(3, 60);
  printer_.OnUpdateStatus(3, 75);
  printer_.OnUpdateStatus(4, 90);
  PreUpdate({L"a.exe", L"b.dll"});
  printer_.OnUpdateStatus(5, 99);
  printer_.OnUpdateStatus(7, 99);
  printer_.OnUpdateStatus(9, 100);

  EXPECT_EQ(host::kExitFailed, printer_.Conclude(S_OK));
  const std::string all = AllLines();
  EXPECT_NE(std::string::npos, all.find("failed      virus.lib 2.0.0.5: back up failed, system error 5: ")) << all;
  EXPECT_NE(std::string::npos, all.find("(the old version stays)")) << all;
  EXPECT_TRUE(HasLine("download failed: http://files.orbil.com/a.exe.pack: 0xA0060194: the server answered HTTP "
                      "status 404 (Not Found)"))
      << all;
  // Nothing is installed at C:\app here: no version stays to be named.
  EXPECT_TRUE(HasLine("kept        a.exe, not 2.0.0.0 (not downloaded: the server answered HTTP status 404 (Not Found))"))
      << all;
  EXPECT_TRUE(HasLine("kept        b.dll, not 2.0.0.0 (another file of its module was not downloaded)")) << all;
  EXPECT_TRUE(HasLine("update finished with files not updated: 0 replaced, 0 deferred to the next restart, 2 kept, 1 "
                      "failed"))
      << all;
}

// A file kept is named with the version that stays, read from the
// installed file, and the version it was not updated to.
TEST_F(UpdatePrinterTest, AKeptFileNamesTheVersionThatStays) {
  const std::wstring app = folder_.Child(L"app");
  ::CreateDirectoryW(app.c_str(), nullptr);
  ASSERT_TRUE(::CopyFileW(path::Join(testsupport::BinFolder(), L"version_fixtures\\ver_1_2_3_4.dll").c_str(),
                          path::Join(app, L"lumen.exe").c_str(), FALSE));
  LibraryStageStart();
  printer_.OnUpdateStatus(4, 40);
  LibraryStageEnd();
  printer_.OnUpdateStatus(3, 60);
  printer_.OnUpdateType(1);
  printer_.OnBinFileInfo(L"http://files.orbil.com/lumen.exe.pack", L"lumen.exe", L"lumen.exe", app.c_str(), L"", L"",
                         L"1.3.0.0", 100, 0, 0, 3);
  printer_.OnUpdateError(3, static_cast<HRESULT>(0xA0060194), L"http://files.orbil.com/lumen.exe.pack");
  printer_.OnUpdateStatus(3, 90);
  printer_.OnUpdateStatus(4, 90);
  printer_.OnPreUpdateFile(L"core", L"lumen.exe", 3, L"1.3.0.0", L"");
  printer_.OnUpdateStatus(5, 99);
  printer_.OnUpdateStatus(7, 99);
  printer_.OnUpdateStatus(9, 100);
  EXPECT_EQ(host::kExitFailed, printer_.Conclude(S_OK));
  EXPECT_TRUE(HasLine("kept        lumen.exe 1.2.3.4, not 1.3.0.0 (not downloaded: the server answered HTTP status 404 "
                      "(Not Found))"))
      << AllLines();
}

// A file that takes long within one step of the bar shows its bytes and
// rate: off a console a line a quarter once it has taken a second; a small
// file gets no such line.
DWORD g_ticks = 0;
DWORD WINAPI Ticks() { return g_ticks; }

TEST_F(UpdatePrinterTest, TheFileInFlightShowsItsBytesAndRate) {
  printer_.SetTickSourceForTest(&Ticks);
  g_ticks = 5000;
  LibraryStageStart();
  printer_.OnFileTransfer(L"http://files.orbil.com/files/sig/small.lib.pack", 1000, 1000);
  const DWORD total = 250u * 1024 * 1024;
  printer_.OnFileTransfer(L"http://files.orbil.com/files/sig/virus.lib.pack", 1024 * 1024, total);
  g_ticks += 1100;
  printer_.OnFileTransfer(L"http://files.orbil.com/files/sig/virus.lib.pack", total / 4, total);
  printer_.OnFileTransfer(L"http://files.orbil.com/files/sig/virus.lib.pack", total / 4 + 10, total);
  printer_.OnFileTransfer(L"http://files.orbil.com/files/sig/virus.lib.pack", total, total);
  std::vector<std::string> received;
  for (const std::string& line : Lines()) {
    if (line.compare(0, 9, "received ") == 0) received.push_back(line);
  }
  ASSERT_EQ(2u, received.size()) << AllLines();
  EXPECT_EQ(0u, received[0].find("received 62.5 MB of 250.0 MB of virus.lib (25%, ")) << received[0];
  EXPECT_NE(std::string::npos, received[0].find(" MB/s)")) << received[0];
  EXPECT_EQ(0u, received[1].find("received 250.0 MB of 250.0 MB of virus.lib (100%, ")) << received[1];
}

// A volume without room for the run: how much is missing where, before the
// failure's own line.
TEST_F(UpdatePrinterTest, AVolumeShortOfRoomSaysHowMuchIsMissingWhere) {
  LibraryStageStart();
  printer_.OnDiskShort(L"W:\\", 2u * 1024 * 1024, 1536u * 1024);
  const HRESULT diskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  printer_.OnUpdateError(3, diskFull, L"W:\\");
  EXPECT_EQ(host::kExitFailed, printer_.Conclude(diskFull));
  const std::vector<std::string> lines = Lines();
  std::size_t shortAt = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "not enough room on W:\\ for the update: it needs 2.0 MB there, 1.5 MB free, 512.0 KB missing") {
      shortAt = i;
    }
  }
  ASSERT_LT(shortAt, lines.size()) << AllLines();
  EXPECT_NE(std::string::npos, lines.back().find("0x80070070")) << AllLines();
}

// A signed release refused for its serial: the summary gives both serials.
TEST_F(UpdatePrinterTest, ARefusedSerialIsNamedWithTheAcceptedOne) {
  printer_.OnUpdateStatus(1, 0);
  printer_.OnReleaseRefused(L"quick.ini", 1, 2);
  printer_.OnUpdateError(1, ORBIL_E_RELEASE_ROLLBACK, L"http://update.orbil.com/orbil/quick.pack");
  EXPECT_EQ(host::kExitFailed, printer_.Conclude(ORBIL_E_RELEASE_ROLLBACK));
  EXPECT_TRUE(HasLine("update failed while downloading the manifest: 0xA0070012: the release is older than one "
                      "already accepted: serial 1 is lower than the 2 this machine accepted for quick.ini "
                      "(http://update.orbil.com/orbil/quick.pack)"))
      << AllLines();
}

// --json: the same reading of the reports, one object a line.
TEST_F(UpdatePrinterTest, JsonGivesOneObjectPerEvent) {
  handles::UniqueFile jsonOut = Open(L"json.txt");
  host::Output output(jsonOut.get(), err_.get());
  host::UpdatePrinter printer(output, false, true);
  printer.OnUpdateStatus(1, 0);
  printer.OnUpdateStatus(2, 5);
  printer.OnUpdateStatus(3, 10);
  printer.OnUpdateType(0);
  printer.OnUpdateStatus(4, 40);
  printer.OnPreUpdateFile(L"sig", L"virus.lib", 1, L"2.0.0.5", L"");
  OrbilFileEntry lib = Entry(L"sig", L"virus.lib", 1, L"2.0.0.5");
  printer.OnReplaceFile(L"sig", L"C:\\app\\Lib\\virus.lib", &lib, 1, 0);
  printer.OnFileReplaced(L"sig", L"C:\\app\\Lib\\virus.lib", &lib);
  printer.OnUpdateStatus(5, 49);
  printer.OnUpdateStatus(9, 100);
  EXPECT_EQ(host::kExitDone, printer.Conclude(S_OK));
  const std::vector<std::string> lines = testsupport::SplitLines(testsupport::ReadFileBytes(folder_.Child(L"json.txt")));
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
  EXPECT_EQ(R"({"event":"run started"})", lines[0]);
  EXPECT_EQ(R"({"event":"status","status":3,"name":"downloading files","stage":"library files","progress":10})",
            lines[3]);
  const std::string all = [&] {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
  }();
  EXPECT_NE(std::string::npos, all.find(R"({"event":"file","outcome":"replaced","group":"sig","name":"virus.lib",)"
                                        R"("kind":"full library","stage":"library files","version":"2.0.0.5",)"
                                        R"("installedVersion":null,"path":"C:\\app\\Lib\\virus.lib","why":null})"))
      << all;
  EXPECT_NE(std::string::npos, all.find(R"({"event":"summary","ending":"done","exitCode":0,"replaced":1,)")) << all;
}

// The component's report of the last restart, at the start of a run, has a
// line of its own; the run it comes with goes on and ends as it ends.
TEST_F(UpdatePrinterTest, ARestartThatWasNotWholeIsToldWithoutEndingTheRun) {
  printer_.OnUpdateError(1, ORBIL_E_RESTART_INCOMPLETE, L"C:\\app\\c.dll");
  LibraryStageStart();
  printer_.OnUpdateStatus(4, 40);
  LibraryStageEnd();
  ProgramStageStart({});
  printer_.OnUpdateStatus(4, 90);
  printer_.OnUpdateStatus(5, 99);
  printer_.OnUpdateStatus(7, 99);
  printer_.OnUpdateStatus(10, 99);
  printer_.OnUpdateStatus(9, 100);
  EXPECT_EQ(host::kExitDone, printer_.Conclude(S_OK));
  EXPECT_EQ("restart     C:\\app\\c.dll was not replaced by the last restart: the last restart did not replace the "
            "whole program set; it was brought back to one version (the log names each file)",
            Lines().front());
  EXPECT_EQ(1u, printer_.RunsEnded());
}

TEST_F(UpdatePrinterTest, NothingToUpdateEndsDone) {
  LibraryStageStart();
  printer_.OnUpdateStatus(4, 40);
  LibraryStageEnd();
  ProgramStageStart({});
  printer_.OnUpdateStatus(4, 90);
  printer_.OnUpdateStatus(5, 99);
  printer_.OnUpdateStatus(7, 99);
  printer_.OnUpdateStatus(10, 99);
  printer_.OnUpdateStatus(9, 100);
  EXPECT_EQ(host::kExitDone, printer_.Conclude(S_OK));
  EXPECT_TRUE(HasLine("no update: the manifest offers nothing newer for this installation")) << AllLines();
}

TEST_F(UpdatePrinterTest, AFailedRunNamesItsStageAndCode) {
  printer_.OnUpdateStatus(1, 0);
  printer_.OnUpdateError(1, static_cast<HRESULT>(0xA0052EE7), L"http://update.orbil.com/orbil/quick.pack");
  EXPECT_EQ(host::kExitFailed, printer_.Conclude(static_cast<HRESULT>(0xA0052EE7)));
  EXPECT_TRUE(HasLine("update failed while downloading the manifest: 0xA0052EE7: connection failed: the server name "
                      "could not be resolved (system error 12007) (http://update.orbil.com/orbil/quick.pack)"))
      << AllLines();
  EXPECT_EQ(1u, printer_.RunsEnded());
}

// Ctrl+C: the next status report and the replace confirmation answer 0, and
// the run the component ends as cancelled ends the host with code 4.
TEST_F(UpdatePrinterTest, CtrlCAnswersZeroAndEndsCancelled) {
  EXPECT_EQ(1, printer_.OnUpdateStatus(1, 0));
  EXPECT_EQ(1, printer_.OnBeforeReplace(0));
  host::RequestStop();
  EXPECT_EQ(0, printer_.OnUpdateStatus(2, 5));
  EXPECT_EQ(0, printer_.OnBeforeReplace(0));
  EXPECT_EQ(host::kExitCancelled, printer_.Conclude(ORBIL_E_CANCELLED));
  const std::string all = AllLines();
  EXPECT_NE(std::string::npos, all.find("Ctrl+C: stopping the update at this step")) << all;
  EXPECT_NE(std::string::npos, all.find("update cancelled while reading the manifest")) << all;
}

// Off a console: one line per report, no bar and no carriage returns.
TEST_F(UpdatePrinterTest, OffAConsoleEveryStatusIsOneLine) {
  ASSERT_FALSE(output_.IsConsole());
  LibraryStageStart();
  printer_.OnUpdateStatus(3, 17);
  const std::string bytes = testsupport::ReadFileBytes(folder_.Child(L"out.txt"));
  EXPECT_EQ(std::string::npos, bytes.find('\r'));
  EXPECT_EQ(std::string::npos, bytes.find("[#"));
  EXPECT_TRUE(HasLine("status: downloading the manifest (0%)")) << AllLines();
  EXPECT_TRUE(HasLine("status: reading the manifest (5%)")) << AllLines();
  EXPECT_TRUE(HasLine("status: library files: downloading files (17%)")) << AllLines();
}

// The scheduled checks pass several runs through one printer; each ends
// with its own summary, also one that was cancelled without a final report.
TEST_F(UpdatePrinterTest, RunsOfTheWorkerThreadEndOneByOne) {
  printer_.OnUpdateStatus(1, 0);
  printer_.OnUpdateStatus(2, 5);
  EXPECT_TRUE(printer_.RunActive());
  printer_.OnUpdateStatus(1, 0);  // the next check: the first run ended silently
  EXPECT_EQ(1u, printer_.RunsEnded());
  EXPECT_EQ(host::kExitCancelled, printer_.LastExitCode());
  printer_.OnUpdateStatus(2, 5);
  printer_.OnUpdateStatus(10, 99);
  printer_.OnUpdateStatus(9, 100);
  EXPECT_EQ(2u, printer_.RunsEnded());
  EXPECT_FALSE(printer_.RunActive());
  EXPECT_EQ(host::kExitDone, printer_.LastExitCode());
}

}  // namespace

namespace {

// The system's list of moves due at the restart, in this prefix, with an
// entry for a file of a folder of the test's and one for a file elsewhere.
// The list is the machine's: the test takes the product's turn at it, as
// the component's processes do, and puts it back as it found it.
TEST(HostRestartLines, APendingRestartOfTheInstallationIsShown) {
  wchar_t machine[MAX_PATH + 1] = {};
  ASSERT_TRUE(::GetEnvironmentVariableW(L"ProgramData", machine, MAX_PATH) > 0);
  const std::wstring folder = std::wstring(machine) + L"\\OrbilUpdate";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  handles::UniqueFile turn;
  for (int i = 0; i < 200 && !turn; ++i) {
    turn.reset(::CreateFileW((folder + L"\\restartlist.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!turn) ::Sleep(50);
  }
  ASSERT_TRUE(turn.valid());
  handles::UniqueRegKey key;
  ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                           0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()));
  DWORD type = REG_MULTI_SZ;
  DWORD bytes = 0;
  std::vector<wchar_t> original;
  const bool present = ::RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type, nullptr,
                                          &bytes) == ERROR_SUCCESS;
  if (present) {
    original.assign(bytes / sizeof(wchar_t), L'\0');
    ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, &type,
                                                reinterpret_cast<BYTE*>(original.data()), &bytes));
  }
  // Ours first, then the list as it was (or its closing zero).
  std::vector<wchar_t> list;
  for (const wchar_t* text : {L"\\??\\C:\\w\\a.dll", L"!\\??\\C:\\Orbil Test\\a.dll", L"\\??\\C:\\w\\old", L"",
                              L"\\??\\C:\\w\\x.dll", L"!\\??\\C:\\Other\\x.dll", L"\\??\\C:\\w\\b.dll",
                              L"\\??\\C:\\orbil test\\Sub\\b.dll"}) {
    list.insert(list.end(), text, text + std::wcslen(text));
    list.push_back(L'\0');
  }
  if (original.empty()) {
    list.push_back(L'\0');
  } else {
    list.insert(list.end(), original.begin(), original.end());
  }
  ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key.get(), L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                                            reinterpret_cast<const BYTE*>(list.data()),
                                            static_cast<DWORD>(list.size() * sizeof(wchar_t))));
  const std::wstring line = host::PendingRestartLine(L"C:\\Orbil Test");
  const std::wstring none = host::PendingRestartLine(L"C:\\Orbil");
  const std::wstring unknown = host::PendingRestartLine(L"");  // no folder: none of the files is this one's
  if (present) {
    ::RegSetValueExW(key.get(), L"PendingFileRenameOperations", 0, type,
                     reinterpret_cast<const BYTE*>(original.data()), bytes);
  } else {
    ::RegDeleteValueW(key.get(), L"PendingFileRenameOperations");
  }
  EXPECT_EQ(L"restart     2 files of this installation wait for the next restart: C:\\Orbil Test\\a.dll, "
            L"C:\\orbil test\\Sub\\b.dll",
            line);
  EXPECT_EQ(L"", none);
  EXPECT_EQ(L"", unknown);
}

}  // namespace
