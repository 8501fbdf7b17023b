/*
 * Runs the condition functions against real files, INI values and registry values, and checks two
 * things apart: whether the dispatcher took the call, and which number it left in the result slot.
 * A refused call returns false, whereas a comparison with something unreadable is usually taken
 * and works with 0 or version 0.0.0.0. The fixtures put files beside the test program or in a
 * temporary folder and write under HKEY_LOCAL_MACHINE, so the process needs the right to write
 * there. Several tests also switch the log to a file of their own, because a missing log line is
 * part of the expected behaviour.
 */
#include "manifest/condition_functions.h"

#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "manifest/condition_evaluator.h"
#include "manifest/condition_function_compare.h"
#include "manifest/condition_function_installed.h"
#include "manifest/file_version.h"
#include "manifest/version_check.h"
#include "product/partner_library.h"
#include "product/product_folders.h"
#include "tests/doubles/zpdpublic/zpdpublic_control.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::TempFolder;

constexpr std::uint64_t Version(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  return (a << 48) | (b << 32) | (c << 16) | d;
}

// The dispatcher's return value and the slot's content, kept apart because a call can be taken and
// still be worth 0.
struct Outcome {
  bool taken;
  double value;
};

// The preset is what the slot holds before the call. A value other than 0 lets a test tell "left
// alone" from "set to 0".
Outcome Call(const std::string& name, const std::vector<std::string>& arguments, double preset = 0.0) {
  double value = preset;
  const bool taken = condition::DispatchConditionFunction(name, arguments, &value, nullptr);
  return {taken, value};
}

// Paths are wide in the tests, but the functions take narrow texts, so they are converted with the
// thread's ANSI code page.
std::string Narrow(const std::wstring& wide) { return text::ToNarrow(wide, text::kThreadAnsi); }

// The path keeps its %apppath% macro, so expanding it is part of what the functions have to do.
std::string Fixture(const char* name) { return std::string("%apppath%\\version_fixtures\\") + name; }

// The log switched on into a file of the test's own, and off again.
class LoggedTest : public ::testing::Test {
 protected:
  // folder_ is a member, so it exists before SetUp and outlives TearDown; the log is switched off
  // before its folder goes away.
  void SetUp() override { GetLog()->Configure(folder_.Child(L"update.log"), true); }
  void TearDown() override { GetLog()->Configure(L"", false); }

  // No log file means that nothing was written, so it reads as an empty text instead of failing.
  std::string Log() const {
    const std::wstring path = folder_.Child(L"update.log");
    return testsupport::FileExists(path) ? testsupport::ReadFileBytes(path) : std::string();
  }

  TempFolder folder_;
};

// A value under the key of installed library versions, removed afterwards.
// Only the value is the test's own: the key is shared with the product.
class ScopedInstalledVersion {
 public:
  // RegCreateKeyExW opens the key if it is there and creates it otherwise, so the tests do not
  // depend on an installed product.
  ScopedInstalledVersion(const std::wstring& name, DWORD type, const void* data, DWORD bytes) : name_(name) {
    handles::UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstalledVersionsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          key.put(), nullptr) == ERROR_SUCCESS) {
      ::RegSetValueExW(key.get(), name_.c_str(), 0, type, static_cast<const BYTE*>(data), bytes);
    }
  }
  ScopedInstalledVersion(const std::wstring& name, const std::wstring& text)
      : ScopedInstalledVersion(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) {}
  // Opens the key anew, because the constructor's handle was closed at the end of the constructor.
  ~ScopedInstalledVersion() {
    handles::UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstalledVersionsKey, 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS) {
      ::RegDeleteValueW(key.get(), name_.c_str());
    }
  }
  // A copy would delete the value in its own destructor, while the original still counts on it.
  ScopedInstalledVersion(const ScopedInstalledVersion&) = delete;
  ScopedInstalledVersion& operator=(const ScopedInstalledVersion&) = delete;

 private:
  std::wstring name_;
};

// A REG_SZ value without its terminating zero. The registry functions of
// some systems add the zero on the way in, so the value goes through the
// native call that stores the bytes as given.
bool StoreUnterminated(const std::wstring& name, const std::wstring& text) {
  using NtSetValueKeyFn = LONG(WINAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, void*, ULONG);
  // ntdll.dll is mapped into every Windows process, so its handle is at hand without loading it.
  // The step through void* keeps the compiler from warning about a cast between unlike function
  // types.
  const auto setValue = reinterpret_cast<NtSetValueKeyFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
  handles::UniqueRegKey key;
  if (setValue == nullptr ||
      ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstalledVersionsKey, 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) {
    return false;
  }
  // UNICODE_STRING and the native call take pointers to non-const data, hence the local copies.
  std::wstring nameCopy = name;
  std::wstring data = text;
  UNICODE_STRING valueName;
  valueName.Buffer = &nameCopy[0];
  // UNICODE_STRING counts bytes, not characters, and needs no terminating zero.
  valueName.Length = static_cast<USHORT>(nameCopy.size() * sizeof(wchar_t));
  valueName.MaximumLength = valueName.Length;
  return setValue(key.get(), &valueName, 0, REG_SZ, &data[0], static_cast<ULONG>(data.size() * sizeof(wchar_t))) == 0;
}

// Writes the lowest byte first: 0x00020000 becomes 00 00 02 00. The string must already reach to
// offset + 4, because nothing is appended.
void PutLe32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A data library file of 120 bytes whose header says version a.b.0.0 and
// whose size field is off by sizeDelta.
std::string LibraryFile(std::uint32_t a, std::uint32_t b, int sizeDelta = 0) {
  std::string bytes(120, 'x');
  bytes.replace(0, 4, "HLRZ");
  PutLe32(bytes, 8, 0);
  // The first two version parts share one 32-bit word with a in its upper half: version 2.0 gives
  // 0x00020000. The word at offset 8 stays 0 for the last two parts.
  PutLe32(bytes, 12, (a << 16) | b);
  // With a sizeDelta of 1 the header claims 121 bytes for a file of 120, which makes it a broken
  // header.
  PutLe32(bytes, 24, static_cast<std::uint32_t>(120 + sizeDelta));
  PutLe32(bytes, 36, 80);
  PutLe32(bytes, 40, 40);
  return bytes;
}

// ---------------------------------------------------------------- dispatcher

TEST(ConditionFunctionTable, HoldsTheFunctionsInOrder) {
  // The order is compared as well; a later test relies on fbv being the first entry.
  std::vector<std::string> names;
  for (const auto& entry : condition::ConditionFunctionTable()) names.push_back(entry.name);
  EXPECT_EQ((std::vector<std::string>{"fbv", "flv", "f3v", "act", "ick", "rck", "rollout"}), names);
}

TEST(ConditionDispatcher, AnUnknownNameIsNotTakenAndLeavesTheSlot) {
  // Near misses on purpose: a longer name, a shorter one, an empty one and one with a byte outside
  // ASCII. The preset 7 must survive each of them.
  for (const char* name : {"nosuch", "", "fbv2", "fb", "f\xE9v"}) {
    const Outcome outcome = Call(name, {"a", "==", "1"}, 7.0);
    EXPECT_FALSE(outcome.taken) << name;
    EXPECT_EQ(7.0, outcome.value) << name;
  }
}

TEST(ConditionDispatcher, NamesCompareWithoutCase) {
  for (const char* name : {"fbv", "FBV", "Fbv"}) {
    const Outcome outcome = Call(name, {"%apppath%\\no such file.dll", "==", "0.0.0.0"});
    EXPECT_TRUE(outcome.taken) << name;
    EXPECT_EQ(1.0, outcome.value) << name;
  }
}

TEST(ConditionDispatcher, ActOnAMissingProgramIsRefusedWithValueZero) {
  const Outcome outcome = Call("act", {"run", "%apppath%\\x.exe", ""}, 0.0);
  EXPECT_FALSE(outcome.taken);
  EXPECT_EQ(0.0, outcome.value);
}

// Without a place for the result the call is refused, even though its name and argument count are
// right.
TEST(ConditionDispatcher, NoSlotIsNoCall) {
  EXPECT_FALSE(condition::DispatchConditionFunction("fbv", {"a", "==", "0"}, nullptr, nullptr));
}

class WrongArgumentCount : public LoggedTest {};

TEST_F(WrongArgumentCount, IsRefusedWithValueZeroAndNoLogLine) {
  // None, one, two and four arguments: these five functions take exactly three.
  const std::vector<std::vector<std::string>> lists = {
      {}, {"%apppath%\\x.dll"}, {"%apppath%\\x.dll", "=="}, {"%apppath%\\x.dll", "==", "0.0.0.0", "extra"}};
  for (const char* name : {"fbv", "flv", "f3v", "ick", "rck"}) {
    for (const auto& arguments : lists) {
      const Outcome outcome = Call(name, arguments, 0.0);
      EXPECT_FALSE(outcome.taken) << name << " with " << arguments.size();
      EXPECT_EQ(0.0, outcome.value) << name << " with " << arguments.size();
    }
  }
  // act takes from two to four: outside that, not even the file is looked at.
  for (const auto& arguments : std::vector<std::vector<std::string>>{{"exec"}, {"exec", "x", "a", "b", "c"}}) {
    EXPECT_FALSE(Call("act", arguments).taken) << arguments.size();
  }
  // Each comparison writes a log line when the log is on, so an empty log shows that none of the
  // calls got as far as comparing.
  EXPECT_EQ("", Log());
}

// The bounds the dispatcher applies are the table's, which the release tool
// checks manifests against and prints as the language's reference.
TEST(ConditionFunctionTable, GivesEveryFunctionItsArgumentsAndWhatItReads) {
  for (const auto& entry : condition::ConditionFunctionTable()) {
    EXPECT_LE(1u, entry.leastArguments) << entry.name;
    EXPECT_LE(entry.leastArguments, entry.mostArguments) << entry.name;
    EXPECT_NE(std::string(), entry.arguments) << entry.name;
    EXPECT_NE(std::string(), entry.reads) << entry.name;
  }
  // The lookup returns a pointer into the table itself and ignores case, so the addresses can be
  // compared.
  EXPECT_EQ(&condition::ConditionFunctionTable()[0], condition::FindConditionFunction("FBV"));
  EXPECT_EQ(nullptr, condition::FindConditionFunction("fbx"));
}

TEST(ConditionDispatcher, PlugsIntoTheEvaluator) {
  // The fixture path goes between the quotes as it is; a backslash is an ordinary character in a
  // string of the condition language.
  const std::string fixture = Fixture("ver_1_2_3_4.dll");
  EXPECT_TRUE(condition::EvaluateConditionNarrow("FBV(\"" + fixture + "\", \"==\", \"1.2.3.4\")",
                                                 condition::DispatchConditionFunction));
  EXPECT_FALSE(condition::EvaluateConditionNarrow("fbv(\"" + fixture + "\", \">\", \"1.2.3.4\")",
                                                  condition::DispatchConditionFunction));
  // Numbers arrive as their literal text: 2 reads as 2.0.0.0.
  EXPECT_TRUE(condition::EvaluateConditionNarrow("fbv(\"" + fixture + "\", \"<\", 2)",
                                                 condition::DispatchConditionFunction));
  // The dispatcher refuses act on a missing program, which the evaluator sees only as the value 0,
  // so the condition is false and no error is raised.
  EXPECT_FALSE(condition::EvaluateConditionNarrow("act(\"run\", \"x\", \"\")", condition::DispatchConditionFunction));
}

// ------------------------------------------------------------ CompareVersion

class CompareVersionLog : public LoggedTest {};

TEST_F(CompareVersionLog, EveryComparisonWritesItsLine) {
  EXPECT_EQ(1, CompareVersion(Version(1, 2, 3, 4), L"==", Version(1, 2, 3, 4)));
  // The line shows the version as unsigned, but the comparison is signed: 65535.0.0.0 has its top
  // bit set, counts as negative and is therefore not above 0.
  EXPECT_EQ(0, CompareVersion(Version(65535, 0, 0, 0), L">", 0));
  const std::string log = Log();
  EXPECT_NE(std::string::npos, log.find("  CompareVersion: -> 281483566841860 == 281483566841860 = 1\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find("  CompareVersion: -> 18446462598732840960 > 0 = 0\r\n")) << log;
}

// "=>" is not an operator here; ">=" is.
TEST_F(CompareVersionLog, AnUnknownOperatorGivesZeroWithoutALine) {
  EXPECT_EQ(0, CompareVersion(0, L"=>", 0));
  EXPECT_EQ(0, CompareVersion(0, L"", 0));
  EXPECT_EQ("", Log());
}

// ----------------------------------------------------------------------- fbv

struct FbvCase {
  // The file may hold a macro or be missing; value is what the slot must hold after the call.
  std::string file;
  const char* op;
  const char* version;
  double value;
};

class Fbv : public ::testing::TestWithParam<FbvCase> {};

// The call must be taken in every row, also for a missing file or an unknown operator; those show
// only in the value.
TEST_P(Fbv, ComparesTheFixedFileVersion) {
  const FbvCase& c = GetParam();
  const Outcome outcome = Call("fbv", {c.file, c.op, c.version});
  EXPECT_TRUE(outcome.taken);
  EXPECT_EQ(c.value, outcome.value) << c.file << " " << c.op << " " << c.version;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fbv,
    ::testing::Values(FbvCase{Fixture("ver_1_2_3_4.dll"), "==", "1.2.3.4", 1.0},
                      FbvCase{Fixture("ver_1_2_3_4.dll"), "=", "1.2.3.4", 1.0},
                      FbvCase{Fixture("ver_1_2_3_4.dll"), "<", "1.2.3.5", 1.0},
                      FbvCase{Fixture("ver_1_2_3_4.dll"), "<", "1.2.3.4", 0.0},
                      FbvCase{Fixture("ver_1_2_3_4.dll"), ">=", "1.2", 1.0},
                      FbvCase{Fixture("ver_1_2_3_4.dll"), "!=", "1.2.3.4", 0.0},
                      FbvCase{Fixture("ver_exe_3_1_4_1.exe"), "==", "3.1.4.1", 1.0},
                      // The fixed version counts, not the product version text.
                      FbvCase{Fixture("zpdver.dll"), "==", "9.9.9.9", 1.0},
                      // 40000.0.0.1 is negative as a signed number.
                      FbvCase{Fixture("ver_40000_0_0_1.dll"), "<", "0.0.0.0", 1.0},
                      // Without a version resource, or without a file: 0.0.0.0.
                      FbvCase{Fixture("no_version.dll"), "==", "0.0.0.0", 1.0},
                      FbvCase{"%apppath%\\no such file.dll", "<", "1.0.0.0", 1.0},
                      FbvCase{"%apppath%\\no such file.dll", "==", "0.0.0.0", 1.0},
                      // A part above 65535 makes the given version 0.0.0.0.
                      FbvCase{"%apppath%\\no such file.dll", "==", "1.2.70000.0", 1.0},
                      FbvCase{Fixture("ver_1_2_3_4.dll"), ">", "1.2.70000.0", 1.0},
                      FbvCase{Fixture("ver_1_2_3_4.dll"), "=>", "0.0.0.0", 0.0}));

class FbvLog : public LoggedTest {};

TEST_F(FbvLog, AnUnknownOperatorIsFalseWithoutALogLine) {
  const Outcome outcome = Call("fbv", {"%apppath%\\no such file.dll", "=>", "0.0.0.0"});
  EXPECT_TRUE(outcome.taken);
  EXPECT_EQ(0.0, outcome.value);
  EXPECT_EQ("", Log());
}

// Zero stands for several cases at once: no version resource, no such file and an empty path. A
// caller cannot tell them from a real 0.0.0.0.
TEST(FileVersion, ReadsTheFixedFileInformation) {
  const std::wstring fixtures = path::Join(folders::HostFolder(), L"version_fixtures");
  EXPECT_EQ(Version(1, 2, 3, 4), ReadFileVersion(path::Join(fixtures, L"ver_1_2_3_4.dll")));
  EXPECT_EQ(Version(40000, 0, 0, 1), ReadFileVersion(path::Join(fixtures, L"ver_40000_0_0_1.dll")));
  EXPECT_EQ(0u, ReadFileVersion(path::Join(fixtures, L"no_version.dll")));
  EXPECT_EQ(0u, ReadFileVersion(path::Join(fixtures, L"missing.dll")));
  EXPECT_EQ(0u, ReadFileVersion(L""));
}

// ----------------------------------------------------------------------- f3v

class F3v : public ::testing::Test {
 protected:
  // The folder in the path does not exist. That is fine, because f3v looks up the recorded version
  // by the file name alone.
  double Check(const std::string& op, const std::string& version) {
    const Outcome outcome = Call("f3v", {"%apppath%\\nowhere\\h4_f3v_test.dll", op, version});
    EXPECT_TRUE(outcome.taken);
    return outcome.value;
  }
};

TEST_F(F3v, ComparesTheVersionRecordedForTheFileName) {
  ScopedInstalledVersion recorded(L"h4_f3v_test.dll", L"1.2.3.4");
  EXPECT_EQ(1.0, Check("==", "1.2.3.4"));
  EXPECT_EQ(1.0, Check("<", "1.2.4"));
  EXPECT_EQ(0.0, Check(">", "1.2.3.4"));
}

TEST_F(F3v, AnExpandableStringCountsAsAString) {
  const std::wstring text = L"3.0.0.1";
  ScopedInstalledVersion recorded(L"h4_f3v_test.dll", REG_EXPAND_SZ, text.c_str(),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  EXPECT_EQ(1.0, Check("==", "3.0.0.1"));
}

// The leading zeros only stretch the text and do not change the number. Together with the
// 32-character case in the next test this marks the longest text that is read.
TEST_F(F3v, AVersionOf31CharactersIsRead) {
  ScopedInstalledVersion recorded(L"h4_f3v_test.dll", L"0000000000000000000000001.2.3.4");
  EXPECT_EQ(1.0, Check("==", "1.2.3.4"));
}

TEST_F(F3v, UnreadableValuesCountAsZero) {
  // Checked before any value is written, so it covers the missing one. The blocks below each
  // remove their value again before the next begins.
  EXPECT_EQ(1.0, Check("==", "0.0.0.0")) << "missing value";
  {
    ScopedInstalledVersion recorded(L"h4_f3v_test.dll", L"00000000000000000000000001.2.3.4");
    EXPECT_EQ(1.0, Check("==", "0.0.0.0")) << "32 characters";
  }
  {
    const DWORD number = 0x00010002;
    ScopedInstalledVersion recorded(L"h4_f3v_test.dll", REG_DWORD, &number, sizeof(number));
    EXPECT_EQ(1.0, Check("==", "0.0.0.0")) << "REG_DWORD";
  }
  {
    // Creates the value in the ordinary way first, so that its destructor removes it; the native
    // call then overwrites it under the same name.
    ScopedInstalledVersion recorded(L"h4_f3v_test.dll", L"");
    ASSERT_TRUE(StoreUnterminated(L"h4_f3v_test.dll", L"1.2.3.4"));
    EXPECT_EQ(1.0, Check("==", "0.0.0.0")) << "not terminated";
  }
}

// Found in review: a folder path gave an empty file name, which read the
// key's unnamed value. The name is the shell's: "folder\" with its separator.
TEST(InstalledVersionOfAFolderPath, IsNotTheKeysUnnamedValue) {
  ScopedInstalledVersion unnamed(L"", L"9.9.9.9");
  ScopedInstalledVersion folder(L"h4_folder\\", L"1.2.3.4");
  // flv belongs here too: with no library file at that path it falls back to the same registry
  // lookup.
  for (const char* name : {"f3v", "flv"}) {
    EXPECT_EQ(0.0, Call(name, {"C:\\some\\folder\\", "==", "9.9.9.9"}).value) << name;
    EXPECT_EQ(1.0, Call(name, {"C:\\some\\folder\\", "==", "0.0.0.0"}).value) << name;
    EXPECT_EQ(1.0, Call(name, {"C:\\some\\h4_folder\\", "==", "1.2.3.4"}).value) << name;
  }
  // The walk's version test of a full library with no file name of its own.
  manifest::FileEntry entry;
  entry.kind = manifest::kFileFullLibrary;
  entry.path = L"C:\\some\\folder\\";
  entry.version = L"9.9.9.9";
  EXPECT_TRUE(manifest::CmpDownloadFileVersion(entry));
}

TEST(InstalledVersionKey, PassesThroughThePartnerSegment) {
  testsupport::PartnerDouble partnerLibrary;
  // The segment brings its own backslashes and stands between SOFTWARE and update in the key's
  // path, as the key created below shows.
  partnerLibrary.SetAnswer(partner::kProductSegmentId, L"\\OrbilF3vPartner\\");
  std::uint64_t version = 0;
  // Asked before the key exists: the function reports the failure by returning false, unlike f3v,
  // which goes on with 0.0.0.0.
  EXPECT_FALSE(ReadRegistryVersion(L"h4_partner.dll", &version)) << "missing key";
  testsupport::RegistryKeyFixture partnerKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrbilF3vPartner\\update");
  partnerKey.SetString(L"h4_partner.dll", L"7.6.5.4");
  ASSERT_TRUE(ReadRegistryVersion(L"h4_partner.dll", &version));
  EXPECT_EQ(Version(7, 6, 5, 4), version);
  // Starts at the parent key, because partnerKey names only the update key below it.
  testsupport::DeleteRegistryTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrbilF3vPartner");
}

// ----------------------------------------------------------------------- flv

class Flv : public LoggedTest {
 protected:
  // The library file lies in the test's folder; the macro-free path holds a
  // drive colon, which is fine here: only ick and rck split at ":".
  double Check(const std::string& op, const std::string& version) {
    const Outcome outcome = Call("flv", {Narrow(library_), op, version});
    EXPECT_TRUE(outcome.taken);
    return outcome.value;
  }
  // folder_ belongs to the base class and is constructed first, so it can be used in this
  // initializer.
  std::wstring library_ = folder_.Child(L"h4_flv_test.lib");
};

TEST_F(Flv, PrefersTheHeaderVersionToTheRegistry) {
  testsupport::WriteFileBytes(library_, LibraryFile(2, 0));
  ScopedInstalledVersion recorded(L"h4_flv_test.lib", L"1.0.0.0");
  EXPECT_EQ(1.0, Check("==", "2.0.0.0"));
}

TEST_F(Flv, ABrokenHeaderFallsBackToTheRegistry) {
  ScopedInstalledVersion recorded(L"h4_flv_test.lib", L"1.0.0.0");
  // One byte too many and one too few: the size in the header must match the file's length
  // exactly.
  for (int delta : {1, -1}) {
    testsupport::WriteFileBytes(library_, LibraryFile(2, 0, delta));
    EXPECT_EQ(1.0, Check("==", "1.0.0.0")) << delta;
  }
  testsupport::WriteFileBytes(library_, LibraryFile(2, 0).substr(0, 79));
  EXPECT_EQ(1.0, Check("==", "1.0.0.0")) << "short file";
  ::DeleteFileW(library_.c_str());
  EXPECT_EQ(1.0, Check("==", "1.0.0.0")) << "missing file";
  // The failure line is written only when both sources fail; here the registry supplied a version
  // each time.
  EXPECT_EQ(std::string::npos, Log().find("CheckLibFileVersion"));
}

TEST_F(Flv, NeitherHeaderNorRegistryGivesZeroAndLogsThePath) {
  testsupport::WriteFileBytes(library_, LibraryFile(2, 0, 1));
  EXPECT_EQ(1.0, Check("<", "0.0.0.1"));
  // The fixed parts of the line are spelled as byte escapes, so the comparison does not hang on
  // the encoding of this source. The path is narrowed just as it was for the call.
  const std::string expected =
      "  CheckLibFileVersion: \xBB\xF1\xC8\xA1 " + Narrow(library_) + " \xB0\xE6\xB1\xBE\xCA\xA7\xB0\xDC\r\n";
  EXPECT_NE(std::string::npos, Log().find(expected)) << Log();
}

TEST_F(Flv, AFileInUseIsReadAllTheSame) {
  testsupport::WriteFileBytes(library_, LibraryFile(3, 1));
  // This handle has write access, so another open succeeds only if it allows sharing for writing.
  // A reader that shares only reading would fail here and fall back to the registry.
  handles::UniqueFile held(::CreateFileW(library_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  EXPECT_EQ(1.0, Check("==", "3.1"));
}

// ----------------------------------------------------------------------- ick

class Ick : public ::testing::Test {
 protected:
  // The process id in the name keeps test runs going on at the same time from sharing or deleting
  // each other's file.
  Ick() {
    // Beside the tests, so that the location can name it by a macro.
    name_ = text::Format(L"h4_ick_%lu.ini", ::GetCurrentProcessId());
    testsupport::WriteFileBytes(path::Join(folders::HostFolder(), name_),
                                "[main]\r\ncount=5\r\nall=4294967295\r\nword=abc\r\n");
  }
  ~Ick() override { ::DeleteFileW(path::Join(folders::HostFolder(), name_).c_str()); }

  // The macro stands in for the drive, because ick splits its location at each ":" and a drive
  // colon would shift the fields.
  std::string Location(const std::string& sectionAndKey) const {
    return "%apppath%\\" + Narrow(name_) + ":" + sectionAndKey;
  }
  Outcome Check(const std::string& location, const std::string& op, const std::string& number) const {
    return Call("ick", {location, op, number});
  }

  std::wstring name_;
};

TEST_F(Ick, ComparesTheIniNumber) {
  // The key field holds section and key together, as they follow the file name in the location.
  struct Case {
    const char* key;
    const char* op;
    const char* number;
    double value;
  } cases[] = {
      {"main:count", "==", "5", 1.0},  {"main:count", "=", "5", 1.0},   {"main:count", ">", "4", 1.0},
      {"main:count", "<=", "4", 0.0},  {"main:count", "!=", "5", 0.0},  {"main:count", "=>", "5", 0.0},
      // Missing keys and words read as 0; so does a number argument abc.
      {"main:nokey", "==", "0", 1.0},  {"nosection:count", "==", "0", 1.0}, {"main:word", "==", "0", 1.0},
      {"main:count", ">", "abc", 1.0}, {"main:nokey", "==", "abc", 1.0},
      // Unsigned 32-bit: the largest value is above 1.
      {"main:all", ">", "1", 1.0},     {"main:all", "==", "4294967295", 1.0},
      // Runs of ":" separate like one; fields after the third are ignored.
      {":main::count", "==", "5", 1.0}, {"main:count:extra", "==", "5", 1.0},
  };
  for (const Case& c : cases) {
    // An unknown operator such as "=>" is still a taken call with the value 0; only a malformed
    // location or argument count is refused.
    const Outcome outcome = Check(Location(c.key), c.op, c.number);
    EXPECT_TRUE(outcome.taken) << c.key << " " << c.op << " " << c.number;
    EXPECT_EQ(c.value, outcome.value) << c.key << " " << c.op << " " << c.number;
  }
}

TEST_F(Ick, APathWithADriveColonIsRefused) {
  // C:\a.ini:main:count splits into the file "C", section "\a.ini" and key
  // "main": a relative file, which the call refuses to read, as it refuses
  // a wrong argument count.
  const Outcome outcome = Check("C:\\a.ini:main:count", "==", "0");
  EXPECT_FALSE(outcome.taken);
  EXPECT_EQ(0.0, outcome.value);

  // So the full path of an existing file (count=5) is never opened.
  const std::string full = Narrow(path::Join(folders::HostFolder(), name_)) + ":main:count";
  // Makes sure that the full path really has a colon, without which the two checks below would
  // prove nothing.
  ASSERT_NE(std::string::npos, full.find(':'));
  EXPECT_FALSE(Check(full, "==", "5").taken) << full;
  // Tried against 0 as well, because a missing INI value reads as 0 and would make this comparison
  // true if anything were read.
  EXPECT_FALSE(Check(full, "==", "0").taken) << full;
}

// Empty fields do not count: the four locations give one, two, two and no fields, since "a::b"
// splits like "a:b".
TEST_F(Ick, FewerThanThreeFieldsAreRefused) {
  for (const std::string& location : {Location(""), Location("main"), std::string("a::b"), std::string(":::")}) {
    const Outcome outcome = Check(location, "==", "0");
    EXPECT_FALSE(outcome.taken) << location;
    EXPECT_EQ(0.0, outcome.value) << location;
  }
}

// ----------------------------------------------------------------------- rck

class Rck : public ::testing::Test {
 protected:
  // Count is 7 under one root and 9 under the other, so reading the wrong root changes the result.
  // Text holds the same digit as a string, which must not pass for a number.
  Rck() {
    machine_.SetDword(L"Count", 7);
    machine_.SetDword(L"All", 0xFFFFFFFFu);
    machine_.SetString(L"Text", L"7");
    user_.SetDword(L"Count", 9);
  }
  static Outcome Check(const std::string& location, const std::string& op, const std::string& number) {
    return Call("rck", {location, op, number});
  }

  testsupport::RegistryKeyFixture machine_{HKEY_LOCAL_MACHINE, L"Software\\OrbilTest\\h4rck"};
  testsupport::RegistryKeyFixture user_{HKEY_CURRENT_USER, L"Software\\OrbilTest\\h4rck"};
};

// The short root names are accepted in either case, and key and value names ignore case as the
// registry does. Against "abc", which reads as 0, the 9 is greater. All compares as unsigned: as a
// signed number it would be -1 and not above 1.
TEST_F(Rck, ComparesTheDwordValue) {
  struct Case {
    const char* location;
    const char* op;
    const char* number;
    double value;
  } cases[] = {
      {"HKLM:Software\\OrbilTest\\h4rck:Count", "==", "7", 1.0},
      {"hklm:Software\\OrbilTest\\h4rck:Count", "==", "7", 1.0},
      {"HkLm:software\\orbiltest\\H4RCK:count", ">=", "7", 1.0},
      {"HKLM:Software\\OrbilTest\\h4rck:Count", "<", "7", 0.0},
      {"HKLM:Software\\OrbilTest\\h4rck:Count", "!=", "8", 1.0},
      {"HKCU:Software\\OrbilTest\\h4rck:Count", "==", "9", 1.0},
      {"hkcu:Software\\OrbilTest\\h4rck:Count", ">", "abc", 1.0},
      {"HKLM:Software\\OrbilTest\\h4rck:All", ">", "1", 1.0},
      {"HKLM:Software\\OrbilTest\\h4rck:Count", "=>", "7", 0.0},
      {"::HKLM::Software\\OrbilTest\\h4rck::Count::", "==", "7", 1.0},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Check(c.location, c.op, c.number);
    EXPECT_TRUE(outcome.taken) << c.location << " " << c.op << " " << c.number;
    EXPECT_EQ(c.value, outcome.value) << c.location << " " << c.op << " " << c.number;
  }
}

// Here rck differs from ick: an unreadable value does not become 0 but makes even "!=" false. The
// last two locations use roots that are not accepted, HKU and the long spelling of HKLM.
TEST_F(Rck, AValueThatCannotBeReadIsFalseForEveryOperator) {
  for (const char* location :
       {"HKLM:Software\\OrbilTest\\h4rck:Text", "HKLM:Software\\OrbilTest\\h4rck:Missing",
        "HKLM:Software\\OrbilTest\\nokey:Count", "HKU:Software\\OrbilTest\\h4rck:Count",
        "HKEY_LOCAL_MACHINE:Software\\OrbilTest\\h4rck:Count"}) {
    for (const char* op : {"==", "!=", "<", ">", "<=", ">="}) {
      const Outcome outcome = Check(location, op, "7");
      EXPECT_TRUE(outcome.taken) << location << " " << op;
      EXPECT_EQ(0.0, outcome.value) << location << " " << op;
    }
  }
}

TEST_F(Rck, AValueOfAnotherSizeIsNotADword) {
  // Only the first three bytes are stored, under the type REG_DWORD, so the type is right and the
  // size is not.
  const unsigned char eight[8] = {7, 0, 0, 0, 0, 0, 0, 0};
  handles::UniqueRegKey key;
  ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\OrbilTest\\h4rck", 0, KEY_SET_VALUE,
                                           key.put()));
  ::RegSetValueExW(key.get(), L"Wide", 0, REG_DWORD, eight, 3);
  // "!=" against 99 would be true for the 7 those bytes begin with, so a result of 0 shows that
  // the value was rejected.
  const Outcome outcome = Check("HKLM:Software\\OrbilTest\\h4rck:Wide", "!=", "99");
  EXPECT_EQ(0.0, outcome.value);
}

// A missing field is a malformed call and is refused, whereas an unreadable value in a complete
// location is taken and gives 0.
TEST_F(Rck, FewerThanThreeFieldsAreRefused) {
  const Outcome outcome = Check("HKLM:Software\\OrbilTest\\h4rck", "==", "7");
  EXPECT_FALSE(outcome.taken);
  EXPECT_EQ(0.0, outcome.value);
}

}  // namespace
