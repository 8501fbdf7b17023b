// DoAction, DoCombine and DoNotify over run contexts made from real
// manifest files: the signed handler doubles, the host's "tray", and the
// log lines of every step.

#include "engine/update_actions.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/com_object.h"
#include "core/upd_policy.h"
#include "engine/action_callback.h"
#include "engine/upd_run_context.h"
#include "manifest/manifest_parse.h"
#include "tests/engine/actions/actions_fixture.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/hresult_assert.h"

namespace {

using actiontest::ActionsTest;
using actiontest::ShellCall;
using actiontest::ShellCalls;

// The host's side of combine and notify "tray", as the run sees it.
class RecordingActionCallback : public IActionCallback {
 public:
  // Stores the path as it came. HostCalls() shortens it later, so the recorder needs to know
  // nothing of the test folder.
  void __stdcall OnCombineFile(const wchar_t* path) override { calls.emplace_back(L"combine", path); }
  void __stdcall OnNotifyFile(const wchar_t* path) override { calls.emplace_back(L"notify", path); }
  // Recorded like the others, so that a stray call would break each comparison with HostCalls().
  void __stdcall OnActionReserved() override { calls.emplace_back(L"reserved", L""); }

  // One pair per call, in the order of arrival: the kind of call, then its path.
  std::vector<std::pair<std::wstring, std::wstring>> calls;
};

// Base of the step tests. A test fills run_ through Prepare(), runs one step of the engine on it,
// and compares what the host, the shell and the handler doubles recorded. Without Prepare() the
// run has no entries and host_ is not attached to it.
class RunSteps : public ActionsTest {
 protected:
  // Walks the manifest file into the run, then starts the log afresh so
  // that it holds the step's lines only.
  void Prepare(const std::wstring& manifestText) {
    manifest::ParseManifest(WriteManifest(manifestText), run_.updateInfo);
    // The run gets only a pointer to the fixture's own recorder. A test may put null or another
    // callback in its place, and host_ then shows that nothing reached it.
    run_.actionCallback = &host_;
    ForgetLog();
  }

  // Works on a copy, so host_.calls keeps the full paths. Only the path is abbreviated, to the
  // {dir} form the expectations are written in.
  std::vector<std::pair<std::wstring, std::wstring>> HostCalls() const {
    std::vector<std::pair<std::wstring, std::wstring>> calls = host_.calls;
    for (auto& call : calls) call.second = Abbreviate(call.second);
    return calls;
  }

  // The shell calls with the started file in its {dir} form. Verb, arguments and show mode stay as
  // recorded, because the tests compare them exactly.
  std::vector<ShellCall> Started() const {
    std::vector<ShellCall> started = ShellCalls();
    for (ShellCall& call : started) call.file = Abbreviate(call.file);
    return started;
  }

  UpdRunContext run_;
  RecordingActionCallback host_;
};

// ---------------------------------------------------------------- DoAction

const wchar_t kActionManifest[] = LR"([main]
module=packs,programs

[packs]
branch=1
check0=1
filename0=pack.exe
url0=http://127.0.0.1/pack.exe
action0=act("exec", "{dir}\app\trusted.exe", "pack")

[programs]
binfile=a.exe,b.exe,c.exe,d.exe,e.exe,f.exe

[a.exe]
path={dir}\bin
url=http://127.0.0.1/a.exe
ver=1.0.0.0
action=act("exec", "{dir}\app\trusted.exe", "a")

[b.exe]
path={dir}\bin
url=http://127.0.0.1/b.exe
ver=1.0.0.0
action=1 == 1

[c.exe]
path={dir}\bin
url=http://127.0.0.1/c.exe
ver=1.0.0.0
action=1/0

[d.exe]
path={dir}\bin
url=http://127.0.0.1/d.exe
ver=1.0.0.0
action=act("exec", "{dir}\app\untrusted.exe", "d")

[e.exe]
path={dir}\bin
url=http://127.0.0.1/e.exe
ver=1.0.0.0
action=act("execs", "{dir}\app\trusted.exe", "e")

[f.exe]
path={dir}\bin
url=http://127.0.0.1/f.exe
ver=1.0.0.0

[hotfix]
patch=1
filename0=h.exe
targetfilename0=h.exe
path0={dir}\bin
url0=http://127.0.0.1/h.exe
check0=1
action0=act("exec", "{dir}\app\trusted.exe", "hotfix")
)";

// Installs the same probe program under two signatures, so that the signer is the only difference
// between an action that starts and one that does not.
class DoActionRun : public RunSteps {
 protected:
  void SetUp() override {
    RunSteps::SetUp();
    Install(L"trusted", L"start_probe.exe", L"app\\trusted.exe");
    Install(L"untrusted", L"start_probe.exe", L"app\\untrusted.exe");
    Prepare(kActionManifest);
  }
};

// The eight entries are the update pack, the programs a to f and the hotfix. Six of them log a
// value: the pack is passed over and f.exe has no action. Three of those six start something: a
// and the hotfix through "exec" in a normal window, e through "execs" hidden.
TEST_F(DoActionRun, RunsEveryInstalledFilesActionInOrderAndPassesOverUpdatePacks) {
  ASSERT_EQ(8u, run_.updateInfo.binFiles.Count());
  // The step succeeds as a whole even though the action of c.exe, 1/0, cannot be evaluated and the
  // program of d.exe is not started.
  EXPECT_HR(S_OK, engine::DoAction(run_));
  // The update pack's action is in the table but never runs; the plain
  // comparison and the failed evaluation start nothing and stop nothing.
  EXPECT_EQ((std::vector<ShellCall>{{L"open", L"{dir}\\app\\trusted.exe", L"a", false, SW_SHOWNORMAL},
                                    {L"open", L"{dir}\\app\\trusted.exe", L"e", false, SW_HIDE},
                                    {L"open", L"{dir}\\app\\trusted.exe", L"hotfix", false, SW_SHOWNORMAL}}),
            Started());
  // The whole log is compared, so order counts too: the number of entries first, then each
  // action's value in table order, with the signer line of d.exe right after its value.
  EXPECT_EQ((std::vector<std::wstring>{
                L"DoAction: actionCount=8",
                L"_DoAction: actionvalue=act(\"exec\", \"{dir}\\app\\trusted.exe\", \"a\")",
                L"_DoAction: actionvalue=1 == 1",
                L"_DoAction: actionvalue=1/0",
                L"_DoAction: actionvalue=act(\"exec\", \"{dir}\\app\\untrusted.exe\", \"d\")",
                L"DoAction: Path->{dir}\\app\\untrusted.exe Singer is valid",
                L"_DoAction: actionvalue=act(\"execs\", \"{dir}\\app\\trusted.exe\", \"e\")",
                L"_DoAction: actionvalue=act(\"exec\", \"{dir}\\app\\trusted.exe\", \"hotfix\")",
            }),
            LogMessages());
}

// No Prepare() here, so the table is empty. The count is logged even when it is 0.
TEST_F(RunSteps, DoActionWithoutProgramFilesOnlyCounts) {
  EXPECT_HR(S_OK, engine::DoAction(run_));
  EXPECT_EQ(std::vector<std::wstring>{L"DoAction: actionCount=0"}, LogMessages());
}

// ----------------------------------------------------------- DoCombine

// One library difference file, x.dif in {dir}\lib, merged by the handler.
const wchar_t kCombineManifest[] = LR"([main]
module=libs

[libs]
libfile=x.lib

[x.lib]
path={dir}\lib
branch=1
check0=1
url0=http://127.0.0.1/x.dif
crc0=00000000
filesize0=4
filename0=x.dif
combine={handler}
)";

// Last field of a "create" record. This string and kHandlerAt are built at run time and used by
// kCombineCases. Such objects are initialized in the order they stand in the file, so both must
// stay above that table.
const std::wstring kIid = L"{00140123-5CCE-4279-BD9B-11D66677BB76}";

// One way the combine handler can turn out, with everything the step should leave behind: the
// handler's own records, the difference file and the log.
struct CombineCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  const wchar_t* handlerKind;  // which copy lies at {dir}\handlers\update_helper.dll; null for none
  const wchar_t* handler;      // the manifest's combine value
  // Makes the handler double give no helper object: it is loaded, asked and unloaded, but there is
  // nothing to combine with or to release.
  bool helperRefuses;
  // Expected records in exact order; empty when the handler double was never loaded.
  std::vector<std::wstring> records;
  bool differenceFileLeft;
  std::vector<std::wstring> log;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of CombineCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const CombineCase& c, std::ostream* os) { *os << c.label; }

class DoCombineHandler : public RunSteps, public ::testing::WithParamInterface<CombineCase> {};

const std::wstring kHandlerAt = L"{dir}\\handlers\\update_helper.dll";

TEST_P(DoCombineHandler, MergesThroughATrustedHandlerOnly) {
  const CombineCase& c = GetParam();
  // Null rows name a handler elsewhere, name the DLL without the export, or want the place empty.
  if (c.handlerKind != nullptr) Install(c.handlerKind, L"update_helper.dll", L"handlers\\update_helper.dll");
  // A DLL signed by the trusted publisher that exports no CreateUpdateHelper.
  ::CopyFileW(path::Join(folders::HostFolder(), L"signing\\trusted.dll").c_str(), At(L"handlers\\no_export.dll").c_str(),
              FALSE);
  // Must be set before DoCombine, which loads the handler and asks it for a helper within the one
  // call.
  if (c.helperRefuses) ::SetEnvironmentVariableW(L"ORBIL_HELPER_REFUSE", L"1");
  Prepare(actiontest::Replace(kCombineManifest, L"{handler}", c.handler));
  Put(L"lib\\x.dif", "diff");
  // Stops here if the manifest gave no library entry, so that the mismatches below are not blamed
  // on DoCombine.
  ASSERT_EQ(1u, run_.updateInfo.libFiles.Count());

  // S_OK in every row: a handler that is refused, missing or unable to help does not fail the
  // step.
  EXPECT_HR(S_OK, engine::DoCombine(run_));
  // The order matters as much as the content: the helper must be released before its DLL is
  // unloaded, since the code of its Release lies in that DLL.
  EXPECT_EQ(c.records, Records());
  EXPECT_EQ(c.differenceFileLeft, Exists(L"lib\\x.dif"));
  EXPECT_EQ(c.log, LogMessages());
  // Prepare() attached a host, but a handler given as a path is no business of the host.
  EXPECT_TRUE(HostCalls().empty());
}

// The difference file goes only in the rows where "combine" was recorded. A signer that is not
// trusted adds a log line, while a missing file, a missing export or a refused helper leaves just
// the module line.
const CombineCase kCombineCases[] = {
    {"TrustedHandlerMergesAndTheFileGoes", L"trusted", L"{dir}\\handlers\\update_helper.dll", false,
     {L"load|" + kHandlerAt, L"create|" + kHandlerAt + L"|" + kIid, L"combine|" + kHandlerAt + L"|{dir}\\lib\\x.dif",
      L"release|" + kHandlerAt, L"unload|" + kHandlerAt},
     false,
     {L"DoCombine: module=libs"}},
    {"HandlerNamedWithAMacro", nullptr, L"%apppath%\\signing\\trusted\\update_helper.dll", false,
     {L"load|{bin}\\signing\\trusted\\update_helper.dll",
      L"create|{bin}\\signing\\trusted\\update_helper.dll|" + kIid,
      L"combine|{bin}\\signing\\trusted\\update_helper.dll|{dir}\\lib\\x.dif",
      L"release|{bin}\\signing\\trusted\\update_helper.dll", L"unload|{bin}\\signing\\trusted\\update_helper.dll"},
     false,
     {L"DoCombine: module=libs"}},
    {"UntrustedHandlerIsNotLoadedAndTheFileStays", L"untrusted", L"{dir}\\handlers\\update_helper.dll", false, {},
     true,
     {L"DoCombine: module=libs",
      L"DoCombine: Handler->{dir}\\handlers\\update_helper.dll Signer is not trusted, not loaded"}},
    {"UnsignedHandlerIsNotLoadedAndTheFileStays", L"unsigned", L"{dir}\\handlers\\update_helper.dll", false, {},
     true,
     {L"DoCombine: module=libs",
      L"DoCombine: Handler->{dir}\\handlers\\update_helper.dll Signer is not trusted, not loaded"}},
    {"MissingHandlerDoesNothing", nullptr, L"{dir}\\handlers\\update_helper.dll", false, {}, true,
     {L"DoCombine: module=libs"}},
    {"HandlerWithoutTheExportDoesNothing", nullptr, L"{dir}\\handlers\\no_export.dll", false, {}, true,
     {L"DoCombine: module=libs"}},
    {"HandlerThatMakesNoHelperLeavesTheFile", L"trusted", L"{dir}\\handlers\\update_helper.dll", true,
     {L"load|" + kHandlerAt, L"create|" + kHandlerAt + L"|" + kIid, L"unload|" + kHandlerAt},
     true,
     {L"DoCombine: module=libs"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DoCombineHandler, ::testing::ValuesIn(kCombineCases),
                         [](const ::testing::TestParamInfo<CombineCase>& info) {
                           return std::string(info.param.label);
                         });

// A full library without handlers, a difference file for the host and one
// for a handler, in one module.
const wchar_t kMixedLibraryManifest[] = LR"([main]
module=libs

[libs]
libfile=full.lib,tray.lib,dll.lib

[full.lib]
path={dir}\lib
url=http://127.0.0.1/full.lib
ver=1.0.0.0

[tray.lib]
path={dir}\lib
branch=1
check0=1
url0=http://127.0.0.1/tray.dif
filename0=tray.dif
combine=TRAY
notify=tray

[dll.lib]
path={dir}\lib
branch=1
check0=1
url0=http://127.0.0.1/dll.dif
filename0=dll.dif
combine={dir}\handlers\update_helper.dll
notify={dir}\handlers\update_helper.dll
)";

// Three libraries that differ only in who handles them: nobody, the host, or a DLL.
class LibrarySteps : public RunSteps {
 protected:
  void SetUp() override {
    RunSteps::SetUp();
    Install(L"trusted", L"update_helper.dll", L"handlers\\update_helper.dll");
    Prepare(kMixedLibraryManifest);
    // Real files, so a wrong deletion shows. The libraries tray.lib and dll.lib are not created,
    // yet DoNotify still names them.
    Put(L"lib\\full.lib", "full");
    Put(L"lib\\tray.dif", "diff");
    Put(L"lib\\dll.dif", "diff");
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_EQ(3u, run_.updateInfo.libFiles.Count());
  }
};

// The manifest writes TRAY for combine and tray for notify, so the word is matched in either case.
// The module line appears three times, once per library, even for full.lib, which has no handler.
TEST_F(LibrarySteps, DoCombineHandsTrayFilesToTheHostAndSkipsFilesWithoutAHandler) {
  EXPECT_HR(S_OK, engine::DoCombine(run_));
  EXPECT_EQ((std::vector<std::pair<std::wstring, std::wstring>>{{L"combine", L"{dir}\\lib\\tray.dif"}}), HostCalls());
  // The host merges its file itself: the component leaves it.
  EXPECT_TRUE(Exists(L"lib\\tray.dif"));
  EXPECT_TRUE(Exists(L"lib\\full.lib"));
  // The trusted handler merged this one, so the step deleted it.
  EXPECT_FALSE(Exists(L"lib\\dll.dif"));
  EXPECT_EQ((std::vector<std::wstring>{L"DoCombine: module=libs", L"DoCombine: module=libs",
                                       L"DoCombine: module=libs"}),
            LogMessages());
}

TEST_F(LibrarySteps, DoNotifyTellsTheHostOrTheHandlerAndDeletesNothing) {
  EXPECT_HR(S_OK, engine::DoNotify(run_));
  // Notify names the library by its section name, not the difference file.
  EXPECT_EQ((std::vector<std::pair<std::wstring, std::wstring>>{{L"notify", L"{dir}\\lib\\tray.lib"}}), HostCalls());
  // The same life of the helper as in a combine, with "notify" in the middle.
  EXPECT_EQ((std::vector<std::wstring>{L"load|" + kHandlerAt, L"create|" + kHandlerAt + L"|" + kIid,
                                       L"notify|" + kHandlerAt + L"|{dir}\\lib\\dll.lib", L"release|" + kHandlerAt,
                                       L"unload|" + kHandlerAt}),
            Records());
  EXPECT_TRUE(Exists(L"lib\\tray.dif"));
  EXPECT_TRUE(Exists(L"lib\\dll.dif"));
  EXPECT_EQ((std::vector<std::wstring>{L"DoNotify: module=libs", L"DoNotify: module=libs", L"DoNotify: module=libs"}),
            LogMessages());
}

TEST_F(LibrarySteps, WithoutAnActionCallbackTrayFilesAreLeftAlone) {
  // Undoes what Prepare() set. host_ itself lives on, so it can still prove that no call came.
  run_.actionCallback = nullptr;
  EXPECT_HR(S_OK, engine::DoCombine(run_));
  EXPECT_HR(S_OK, engine::DoNotify(run_));
  EXPECT_TRUE(Exists(L"lib\\tray.dif"));
  EXPECT_TRUE(HostCalls().empty());
}

TEST_F(LibrarySteps, NothingThrownLeavesTheSteps) {
  // Out of memory in every step: each entry gives up on its own, the steps
  // return as usual and no handler was run.
  HRESULT results[3] = {E_FAIL, E_FAIL, E_FAIL};
  {
    // Allocations fail until the inner block ends. The checks wait until after it because they
    // allocate themselves, and the results go into a plain array that needs no heap.
    testsupport::AllocationsFail fail;
    results[0] = engine::DoAction(run_);
    results[1] = engine::DoCombine(run_);
    results[2] = engine::DoNotify(run_);
  }
  for (HRESULT result : results) EXPECT_HR(S_OK, result);
  EXPECT_TRUE(Exists(L"lib\\dll.dif"));
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(HostCalls().empty());
}

// An untrusted notify handler is refused like a combine handler.
TEST_F(RunSteps, DoNotifyRefusesAnUntrustedHandler) {
  Install(L"untrusted", L"update_helper.dll", L"handlers\\update_helper.dll");
  Prepare(LR"([main]
module=libs
[libs]
libfile=n.lib
[n.lib]
path={dir}\lib
branch=1
check0=1
url0=http://127.0.0.1/n.dif
notify={dir}\handlers\update_helper.dll
)");
  Put(L"lib\\n.lib", "library");
  EXPECT_HR(S_OK, engine::DoNotify(run_));
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ((std::vector<std::wstring>{
                L"DoNotify: module=libs",
                L"DoNotify: Handler->{dir}\\handlers\\update_helper.dll Signer is not trusted, not loaded"}),
            LogMessages());
}

// ------------------------------------------- the policy object as the host

class TrayMessages : public IOrbilMessageSink {
 public:
  void __stdcall OnMessageManifest(const wchar_t*, HRESULT) override { calls.push_back(L"manifest"); }
  void __stdcall OnVirusLibUpdated(DWORD, DWORD, DWORD) override { calls.push_back(L"virus"); }
  // Copies the text, because it is checked only after the policy object has been released.
  void __stdcall OnActionNotify(const wchar_t* path) override { calls.push_back(L"notify " + std::wstring(path)); }

  std::vector<std::wstring> calls;
};

// Follows a notify from the step through the policy object's callback side to the host's sink.
TEST_F(LibrarySteps, ThePolicyObjectPassesNotifyTrayToTheHostsMessageSink) {
  auto* policy = new VComObject<CUpdPolicy>();
  // Holds the object while the run uses its callback pointer; the Release below gives this
  // reference back.
  policy->AddRef();
  TrayMessages messages;
  policy->SetCallbacks(nullptr, &messages);
  run_.actionCallback = policy->ActionCallbackSide();

  EXPECT_HR(S_OK, engine::DoCombine(run_));
  EXPECT_TRUE(messages.calls.empty()) << "a combine for the host reaches no sink";
  EXPECT_HR(S_OK, engine::DoNotify(run_));
  // Released before the ASSERT, which returns from the test on failure and would skip it.
  policy->Release();

  ASSERT_EQ(1u, messages.calls.size());
  EXPECT_EQ(L"notify {dir}\\lib\\tray.lib", Abbreviate(messages.calls[0]));
}

}  // namespace
