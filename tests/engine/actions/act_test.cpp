// The condition function "act" and the DLL call it makes, with the signed
// doubles: what is started (seen through the shell recorder), what is
// loaded and called (seen through the doubles' record) and the log lines.

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "manifest/condition_lexer.h"
#include "manifest/evaluate_condition.h"
#include "manifest/run_dll_func.h"
#include "tests/engine/actions/actions_fixture.h"

namespace {

using actiontest::ActionsTest;
using actiontest::ShellCall;
using actiontest::ShellCalls;

// Goes through the whole condition evaluator, not straight to act, so a test gets only the truth
// value of the complete expression. What act did on the way has to be read from the shell
// recorder, the doubles' record and the log.
bool Evaluate(const std::wstring& expression) { return condition::EvaluateCondition(expression.c_str()); }

// An installation with a program and a DLL of each kind of signature.
class Act : public ActionsTest {
 protected:
  // The three programs are copies of the same-named double taken from three signing folders, and
  // so are the three DLLs, so cases that use them differ in the signature. A double that was not
  // built is reported by Install as a failed expectation, but the set-up goes on.
  void SetUp() override {
    ActionsTest::SetUp();
    Install(L"trusted", L"start_probe.exe", L"app\\trusted.exe");
    Install(L"untrusted", L"start_probe.exe", L"app\\untrusted.exe");
    Install(L"unsigned", L"start_probe.exe", L"app\\unsigned.exe");
    Install(L"trusted", L"regdll.dll", L"app\\regdll.dll");
    Install(L"untrusted", L"regdll.dll", L"app\\regdll_untrusted.dll");
    Install(L"unsigned", L"regdll.dll", L"app\\regdll_unsigned.dll");
  }
};

// One row of the table below. The expected calls and log lines hold placeholders instead of real
// paths, because the installation folder is known only at run time. An empty list is an
// expectation too: nothing may have been started, or nothing logged.
struct StartCase {
  const char* label;
  const wchar_t* expression;  // "{dir}" and "{bin}" expanded
  bool value;
  std::vector<ShellCall> started;  // files abbreviated
  std::vector<std::wstring> log;   // abbreviated
};

// Found by GoogleTest through the argument's type; a failing case then prints its label instead of
// the raw bytes of the structure.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

class ActStarts : public Act, public ::testing::WithParamInterface<StartCase> {};

// The base set-up empties the recorder and makes a fresh installation for each case, so what is
// compared here comes from this one evaluation. Only the file of a call is abbreviated; verb and
// parameters are compared as they were passed.
TEST_P(ActStarts, StartsOnlyWhatPassedThePublisherCheck) {
  const StartCase& c = GetParam();
  EXPECT_EQ(c.value, Evaluate(Expand(c.expression)));
  std::vector<ShellCall> started = ShellCalls();
  for (ShellCall& call : started) call.file = Abbreviate(call.file);
  EXPECT_EQ(c.started, started);
  EXPECT_EQ(c.log, LogMessages());
}

// The shell is always expected to get the verb "open": the manifest's "exec" and "execs" differ
// only in the show value. No working folder is passed, hence the false.
const ShellCall kShown{L"open", L"{dir}\\app\\trusted.exe", L"a b", false, SW_SHOWNORMAL};
const ShellCall kHidden{L"open", L"{dir}\\app\\trusted.exe", L"a b", false, SW_HIDE};

// The rows fall into groups by what they log. A start logs nothing. A program turned down by the
// publisher check leaves the "DoAction" line, whose wording is compared to the letter. A path of a
// refused kind leaves an "act:" line with the reason instead. A wrong argument count or an unknown
// verb leaves no line at all. With "&& 0" the whole expression is false, yet the start is still
// expected, because act has already run when the right side is reached.
const StartCase kStartCases[] = {
    {"ExecShowsTheProgram", LR"(act("exec", "{dir}\app\trusted.exe", "a b"))", true, {kShown}, {}},
    {"VerbInCapitalsIsTheSame", LR"(act("EXEC", "{dir}\app\trusted.exe", "a b"))", true, {kShown}, {}},
    {"ExecsStartsItHidden", LR"(act("execs", "{dir}\app\trusted.exe", "a b"))", true, {kHidden}, {}},
    {"ExecsInMixedCase", LR"(act("ExecS", "{dir}\app\trusted.exe", "a b"))", true, {kHidden}, {}},
    {"TwoArgumentsStartWithoutParameters", LR"(act("exec", "{dir}\app\trusted.exe"))", true,
     {{L"open", L"{dir}\\app\\trusted.exe", L"", false, SW_SHOWNORMAL}}, {}},
    {"PathMacroIsExpanded", LR"(act("exec", "%apppath%\signing\trusted\start_probe.exe", "x"))", true,
     {{L"open", L"{bin}\\signing\\trusted\\start_probe.exe", L"x", false, SW_SHOWNORMAL}}, {}},
    {"ThePathIsStartedAsAFullPath", LR"(act("exec", "{dir}\app\..\app\trusted.exe", ""))", true,
     {{L"open", L"{dir}\\app\\trusted.exe", L"", false, SW_SHOWNORMAL}}, {}},
    {"AFalseExpressionAroundItStillStarts", LR"(act("exec", "{dir}\app\trusted.exe", "a b") && 0)", false,
     {kShown}, {}},
    {"UntrustedPublisherIsNotStarted", LR"(act("exec", "{dir}\app\untrusted.exe", "a b"))", false, {},
     {L"DoAction: Path->{dir}\\app\\untrusted.exe Singer is valid"}},
    {"UnsignedProgramIsNotStarted", LR"(act("execs", "{dir}\app\unsigned.exe", "a b"))", false, {},
     {L"DoAction: Path->{dir}\\app\\unsigned.exe Singer is valid"}},
    {"MissingProgramIsNotStarted", LR"(act("exec", "{dir}\app\missing.exe", "a b"))", false, {},
     {L"DoAction: Path->{dir}\\app\\missing.exe Singer is valid"}},
    {"AFolderIsNotStarted", LR"(act("exec", "{dir}\app", ""))", false, {},
     {L"DoAction: Path->{dir}\\app Singer is valid"}},
    // Only a place a manifest may name is looked at: no share is read for
    // the publisher check, no folder the host happens to run in searched.
    {"AProgramOnANetworkShareIsRefusedUnread", LR"(act("exec", "\\host\share\tool.exe", ""))", false, {},
     {L"act: \\\\host\\share\\tool.exe refused: a UNC path (a network share) is refused"}},
    {"ARelativeProgramIsRefused", LR"(act("exec", "trusted.exe", ""))", false, {},
     {L"act: trusted.exe refused: neither a path macro such as %apppath% nor a full path on a drive: a relative path "
      L"is refused"}},
    {"AnUnknownVerbStartsNothing", LR"(act("run", "{dir}\app\trusted.exe", "a b"))", false, {}, {}},
    {"OneArgumentIsRefusedBeforeAnyCheck", LR"(act("exec"))", false, {}, {}},
    {"NoArgumentsAreRefused", LR"(act())", false, {}, {}},
    // The verbs' own argument counts come from the verb table that the
    // release tool checks manifests against.
    {"ExecWithAFourthArgumentStartsNothing", LR"(act("exec", "{dir}\app\trusted.exe", "a b", "F"))", false, {}, {}},
    {"FiveArgumentsAreRefusedBeforeAnyCheck", LR"(act("execs", "{dir}\app\trusted.exe", "a", "b", "c"))", false,
     {}, {}},
    {"APlainComparisonStartsNothing", LR"(1 == 1)", true, {}, {}},
};

// The label becomes part of the test's name, so labels must be unique within the table and consist
// of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, ActStarts, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.label); });

// What a writer and a rename of the program meet while the shell is asked.
struct ChangeAttempt {
  // The test fills in the two paths; the hook below fills in the two results.
  std::wstring target;
  std::wstring renameTo;
  // Both results start out as the values the test rejects, no write error and a successful rename,
  // so the test also fails when the hook is never called.
  DWORD writeError = 0;
  BOOL renamed = TRUE;
};

// The shell override is a plain function pointer that carries no context, so the test and the hook
// meet in this one static object. The test assigns it anew before use.
ChangeAttempt& Attempt() {
  static ChangeAttempt attempt;
  return attempt;
}

// Stands in for the shell and runs in the middle of act, which is the only moment when the hold on
// the file can be observed.
HINSTANCE WINAPI TryToChangeTheProgram(HWND, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, INT) {
  ChangeAttempt& attempt = Attempt();
  // Sharing both reading and writing keeps this request from clashing with a mere reader. A
  // sharing violation then means that the holder itself does not allow writers.
  handles::UniqueFile writer(::CreateFileW(attempt.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Read before the rename, which would overwrite the thread's last error.
  attempt.writeError = writer ? 0 : ::GetLastError();
  // Tells something about the holder only when the writer was refused: an opened writer does not
  // share deletion and would block the rename by itself.
  attempt.renamed = ::MoveFileW(attempt.target.c_str(), attempt.renameTo.c_str());
  // In ShellExecute's terms a value of 32 or less is a failure, yet the test expects act to be
  // true: its value does not depend on what the shell answers.
  return nullptr;
}

TEST_F(Act, TheProgramCannotBeChangedWhileItIsBeingStarted) {
  // The shell is asked while the checked file is still held: nobody may
  // write to it, rename it or delete it before the start.
  Attempt() = ChangeAttempt{At(L"app\\trusted.exe"), At(L"app\\renamed.exe")};
  // Replaces the recorder from the set-up; the tear-down removes whichever override is in place.
  shellstart::OverrideForTest(TryToChangeTheProgram);
  EXPECT_TRUE(Evaluate(Expand(LR"(act("exec", "{dir}\app\trusted.exe", ""))")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), Attempt().writeError);
  EXPECT_FALSE(Attempt().renamed);
  EXPECT_TRUE(Exists(L"app\\trusted.exe"));
  // Afterwards the file is free again.
  handles::UniqueFile writer(::CreateFileW(Attempt().target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  // A share mode of 0 succeeds only if no conflicting handle is left open, so this shows that act
  // has released its hold on the program.
  EXPECT_TRUE(writer.valid());
}

TEST_F(Act, ReallyStartsASignedProgram) {
  // Without an override the call goes to the real shell.
  shellstart::OverrideForTest(nullptr);
  const std::wstring marker = At(L"started.txt");
  EXPECT_TRUE(Evaluate(Expand(L"act(\"exec\", \"{dir}\\app\\trusted.exe\", \"" + marker + L"\")")));
  // The program runs on its own; it leaves its marker when it has run.
  for (int waited = 0; waited < 600 && !testsupport::FileExists(marker); ++waited) ::Sleep(100);
  // The wait gives up after 600 rounds of 100 ms, about a minute. The test must stop here, since
  // the lines below read the marker.
  ASSERT_TRUE(testsupport::FileExists(marker)) << "the program did not run";
  const std::string bytes = testsupport::ReadFileBytes(marker);
  // The marker holds wide characters without a conversion, so the byte count is divided by the
  // size of one.
  const std::wstring written(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  // The last part is the marker's own path, which the program got as its parameter; this shows
  // that the parameters arrive intact.
  EXPECT_EQ(L"started|{dir}\\app\\trusted.exe|{dir}\\started.txt", Abbreviate(written));
}

TEST_F(Act, ReallyStartsNothingUnsigned) {
  shellstart::OverrideForTest(nullptr);
  const std::wstring marker = At(L"started.txt");
  EXPECT_FALSE(Evaluate(Expand(L"act(\"exec\", \"{dir}\\app\\unsigned.exe\", \"" + marker + L"\")")));
  // Nothing was handed to the shell, so there is nothing to wait for.
  EXPECT_FALSE(testsupport::FileExists(marker));
  EXPECT_EQ(std::vector<std::wstring>{L"DoAction: Path->{dir}\\app\\unsigned.exe Singer is valid"}, LogMessages());
}

// ------------------------------------------------------------------ regdll

struct DllCallCase {
  // There is no field for the value, because the DLL call leaves it false in every row.
  const char* label;
  const wchar_t* expression;
  // A call is recorded as function, DLL path, text and size. The size counts bytes without the
  // terminating zero: "hello" is 5 characters of 2 bytes, so 10.
  std::vector<std::wstring> records;
  std::vector<std::wstring> log;  // a line ending in "0x*" matches any number there
};

void PrintTo(const DllCallCase& c, std::ostream* os) { *os << c.label; }

class ActCallsDll : public Act, public ::testing::WithParamInterface<DllCallCase> {};

// The assertion on the sizes leaves only this helper, not the calling test, and keeps the loop
// from indexing past the shorter list.
void ExpectLogMatches(const std::vector<std::wstring>& expected, const std::vector<std::wstring>& actual) {
  ASSERT_EQ(expected.size(), actual.size()) << ::testing::PrintToString(actual);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::wstring& want = expected[i];
    // Only the first "0x*" of a line is treated as a wildcard. A line with a literal "0x0" has
    // none and is compared whole, which is how a missing export is told from a found one.
    const std::size_t star = want.find(L"0x*");
    if (star == std::wstring::npos) {
      EXPECT_EQ(want, actual[i]);
      continue;
    }
    // "0x*" stands for a non-zero hexadecimal number.
    const std::wstring head = want.substr(0, star + 2);
    // For "Dll Func = 0x*, pszVale = hi" the head ends in "0x" and the tail starts at the comma.
    // The character after the star must not be a hexadecimal digit, or the scan below would
    // swallow it.
    const std::wstring tail = want.substr(star + 3);
    EXPECT_EQ(head, actual[i].substr(0, head.size())) << ::testing::PrintToString(actual[i]);
    std::size_t digits = head.size();
    while (digits < actual[i].size() && std::iswxdigit(actual[i][digits])) ++digits;
    EXPECT_GT(digits, head.size()) << ::testing::PrintToString(actual[i]);
    EXPECT_NE(L"0", actual[i].substr(head.size(), digits - head.size())) << ::testing::PrintToString(actual[i]);
    EXPECT_EQ(tail, actual[i].substr(digits)) << ::testing::PrintToString(actual[i]);
  }
}

// The records are compared in order, so the DLL must be loaded, called and unloaded again before
// the evaluation returns.
TEST_P(ActCallsDll, CallsTheExportOfATrustedDllOnly) {
  const DllCallCase& c = GetParam();
  // The DLL call leaves the value at 0, whether or not the function ran.
  EXPECT_FALSE(Evaluate(Expand(c.expression)));
  EXPECT_EQ(c.records, Records());
  ExpectLogMatches(c.log, LogMessages());
  EXPECT_TRUE(ShellCalls().empty());
}

// The double's function returns the length of its text, 5 for "hello" and 0 for an empty one, and
// that number shows up only in the log. A missing export logs a zero address and no return value,
// but the DLL is still unloaded. Rows without records prove that the DLL was not even loaded, so
// none of its code ran.
const DllCallCase kDllCallCases[] = {
    {"FourArgumentsCallTheExport",
     LR"(act("regdll", "{dir}\app\regdll.dll", "hello", "F"))",
     {L"load|{dir}\\app\\regdll.dll", L"F|{dir}\\app\\regdll.dll|hello|10", L"unload|{dir}\\app\\regdll.dll"},
     {L"RunDllFunc: Dll Module = 0x*", L"RunDllFunc: Dll Func = 0x*, pszVale = hello, cbSize=10",
      L"RunDllFunc: Func RetValue = 5"}},
    {"VerbInCapitals", LR"(act("REGDLL", "{dir}\app\regdll.dll", "", "F"))",
     {L"load|{dir}\\app\\regdll.dll", L"F|{dir}\\app\\regdll.dll||0", L"unload|{dir}\\app\\regdll.dll"},
     {L"RunDllFunc: Dll Module = 0x*", L"RunDllFunc: Dll Func = 0x*, pszVale = , cbSize=0",
      L"RunDllFunc: Func RetValue = 0"}},
    {"ThreeArgumentsDoNothing", LR"(act("regdll", "{dir}\app\regdll.dll", "hello"))", {}, {}},
    {"FiveArgumentsDoNothing", LR"(act("regdll", "{dir}\app\regdll.dll", "hello", "F", "more"))", {}, {}},
    {"AMissingExportIsLookedForAndTheDllUnloaded", LR"(act("regdll", "{dir}\app\regdll.dll", "hi", "NoSuch"))",
     {L"load|{dir}\\app\\regdll.dll", L"unload|{dir}\\app\\regdll.dll"},
     {L"RunDllFunc: Dll Module = 0x*", L"RunDllFunc: Dll Func = 0x0, pszVale = hi, cbSize=4"}},
    {"UntrustedDllIsNeverLoaded", LR"(act("regdll", "{dir}\app\regdll_untrusted.dll", "hello", "F"))", {},
     {L"DoAction: Path->{dir}\\app\\regdll_untrusted.dll Singer is valid"}},
    {"UnsignedDllIsNeverLoaded", LR"(act("regdll", "{dir}\app\regdll_unsigned.dll", "hello", "F"))", {},
     {L"DoAction: Path->{dir}\\app\\regdll_unsigned.dll Singer is valid"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ActCallsDll, ::testing::ValuesIn(kDllCallCases),
                         [](const ::testing::TestParamInfo<DllCallCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(Act, TheCheckedDllIsTheOneCalledEvenWhenOneOfTheSameNameIsLoaded) {
  // An unsigned regdll.dll from another folder already in the process must
  // not stand in for the checked one.
  const std::wstring other = Install(L"unsigned", L"regdll.dll", L"other\\regdll.dll");
  // Held until the test ends, so the other module stays loaded during the evaluation and its
  // unloading is recorded only after the comparison.
  handles::UniqueModule loaded(::LoadLibraryW(other.c_str()));
  ASSERT_TRUE(loaded.valid());
  // Loading the other copy has left a record of its own, which would otherwise come first in the
  // list.
  ForgetRecords();
  EXPECT_FALSE(Evaluate(Expand(LR"(act("regdll", "{dir}\app\regdll.dll", "v", "F"))")));
  EXPECT_EQ((std::vector<std::wstring>{L"load|{dir}\\app\\regdll.dll", L"F|{dir}\\app\\regdll.dll|v|2",
                                       L"unload|{dir}\\app\\regdll.dll"}),
            Records());
}

// -------------------------------------------------------------- RunDllFunc

class RunDll : public Act {};

// The arguments are text, function name and DLL path. Each call lacks one usable part: no path, no
// function name, no such file, and a folder in place of a file. None of them gets as far as the
// "Dll Module" line.
TEST_F(RunDll, MissingPartsReturnAtOnceWithoutLoading) {
  const std::wstring dll = At(L"app\\regdll.dll");
  EXPECT_EQ(-1, RunDllFunc(L"v", L"F", L""));
  EXPECT_EQ(-1, RunDllFunc(L"v", L"", dll));
  EXPECT_EQ(-1, RunDllFunc(L"v", L"F", At(L"app\\missing.dll")));
  EXPECT_EQ(-1, RunDllFunc(L"v", L"F", At(L"app")));
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(LogMessages().empty());
}

// The function's own result, 3 for "abc", reaches the log but not the caller, who gets -1 after a
// successful call as well.
TEST_F(RunDll, AlwaysAnswersMinusOneAndLogsTheCall) {
  EXPECT_EQ(-1, RunDllFunc(L"abc", L"F", At(L"app\\regdll.dll")));
  EXPECT_EQ((std::vector<std::wstring>{L"load|{dir}\\app\\regdll.dll", L"F|{dir}\\app\\regdll.dll|abc|6",
                                       L"unload|{dir}\\app\\regdll.dll"}),
            Records());
  ExpectLogMatches({L"RunDllFunc: Dll Module = 0x*", L"RunDllFunc: Dll Func = 0x*, pszVale = abc, cbSize=6",
                    L"RunDllFunc: Func RetValue = 3"},
                   LogMessages());
}

// The file exists, so the call passes the early exits of the test above and fails only on loading.
// The zero module is the last thing logged.
TEST_F(RunDll, AFileThatIsNoDllLogsAZeroModule) {
  Put(L"app\\text.dll", "not a DLL at all");
  EXPECT_EQ(-1, RunDllFunc(L"v", L"F", At(L"app\\text.dll")));
  EXPECT_EQ(std::vector<std::wstring>{L"RunDllFunc: Dll Module = 0x0"}, LogMessages());
}

TEST_F(RunDll, ARelativePathIsNotSearchedFor) {
  // Loaded by full path only: a bare name would let the search order choose.
  wchar_t previous[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  ::SetCurrentDirectoryW(At(L"app").c_str());
  // The current folder holds a regdll.dll at this point, so the bare name does match a file there.
  // The folder is process-wide and Windows does not delete a folder that is in use as one, so it
  // is put back before anything is checked.
  EXPECT_EQ(-1, RunDllFunc(L"v", L"F", L"regdll.dll"));
  ::SetCurrentDirectoryW(previous);
  EXPECT_TRUE(Records().empty());
  // The logged zero shows that the load was tried and failed, not that the call returned early.
  EXPECT_EQ(std::vector<std::wstring>{L"RunDllFunc: Dll Module = 0x0"}, LogMessages());
}

}  // namespace
