// The machine's policy lets program files be replaced only in some local
// hours (ProgramReplaceHours). Outside them the run's program set waits for
// the restart whole, the way a set with a file in use does: every file stays
// old now, every new one waits at its download place, and the journal knows
// the set is going to the restart before anything is scheduled. Inside them,
// or without the policy, the set is replaced as ever.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/program_replace_hours.h"
#include "engine/update_run.h"
#include "tests/engine/run_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hresult_assert.h"

namespace {

using enginetest::CrcOf;
using enginetest::RunFixture;
using enginetest::Versioned;

using Calls = std::vector<std::string>;

SYSTEMTIME LocalTime(WORD hour, WORD minute) {
  SYSTEMTIME time = {2024, 5, 2, 14, hour, minute, 0, 0};
  return time;
}

// Three program files of module e24hours, installed in version 1.2.3.4,
// and a manifest that brings 2.0.0.0 of each with an action.
class ProgramHours : public RunFixture {
 protected:
  void SetUp() override {
    for (const wchar_t* name : kNames) Put(std::wstring(L"bin\\") + name, old_);
    std::wstring text = L"[main]\nmodule=e24hours\n[e24hours]\nbinfile=a.dll,b.dll,c.dll\n";
    for (const wchar_t* name : kNames) {
      text += std::wstring(L"[") + name + L"]\npath={dir}\\bin\nver=2.0.0.0\nurl={url}/files/" + name +
              L".pack\ncrc=" + CrcOf(new_) + L"\nfilesize=" + std::to_wstring(new_.size()) + L"\naction=1\n";
    }
    ServeManifest(text);
    for (const char* name : {"a.dll", "b.dll", "c.dll"}) ServeFile(std::string("/files/") + name + ".pack", new_);
  }

  std::string Installed(const wchar_t* name) const { return Read(std::wstring(L"bin\\") + name); }
  std::string Downloaded(const wchar_t* name) const {
    const std::wstring place = DownloadedAt(L"e24hours", name);
    return testsupport::FileExists(place) ? testsupport::ReadFileBytes(place) : std::string("(none)");
  }
  std::size_t IndexOf(const std::string& call) const {
    return static_cast<std::size_t>(std::find(ops_.calls.begin(), ops_.calls.end(), call) - ops_.calls.begin());
  }

  static constexpr const wchar_t* kNames[] = {L"a.dll", L"b.dll", L"c.dll"};
  const std::string old_ = Versioned(L"ver_1_2_3_4.dll");
  const std::string new_ = Versioned(L"ver_2_0_0_0.dll");
  testsupport::FakeClock clock_;
  testsupport::ScopedClock useClock_{&clock_};
};

TEST_F(ProgramHours, OutsideTheHoursTheWholeSetWaitsForTheRestart) {
  StartLog();
  run_.programReplaceHours = policy::HourWindow{19, 7};
  clock_.SetLocalTime(LocalTime(14, 5));
  EXPECT_HR(S_FALSE, engine::RunUpdate(run_));

  for (const wchar_t* name : kNames) {
    EXPECT_EQ(old_, Installed(name));
    EXPECT_EQ(new_, Downloaded(name));
    EXPECT_EQ(old_, Read(std::wstring(L"update\\e24hours\\") + name)) << "the backup for the restart";
  }
  // Nothing was moved over an installed file; all three were scheduled.
  EXPECT_TRUE(ops_.Of("move-replacing").empty());
  EXPECT_TRUE(ops_.Of("move").empty());
  EXPECT_EQ((Calls{"{dir}\\download\\e24hours\\a.dll {dir}\\bin\\a.dll",
                   "{dir}\\download\\e24hours\\b.dll {dir}\\bin\\b.dll",
                   "{dir}\\download\\e24hours\\c.dll {dir}\\bin\\c.dll"}),
            ops_.Of("restart-replace"));
  // The journal: the plan, then the switch to the restart on the disk before
  // the first file is scheduled, and gone once the set waits whole.
  const std::string journal = "{dir}\\update\\programset.journal";
  const std::size_t plan = IndexOf("write " + journal + " = 0");
  const std::size_t deferred = IndexOf("append-flushed " + journal + " = 0");
  const std::size_t firstScheduled = IndexOf("restart-replace {dir}\\download\\e24hours\\a.dll {dir}\\bin\\a.dll = 0");
  ASSERT_LT(firstScheduled, ops_.calls.size());
  EXPECT_LT(plan, deferred);
  EXPECT_LT(deferred, firstScheduled);
  EXPECT_EQ(std::string("delete ") + journal + " = 0", ops_.calls.back());
  EXPECT_FALSE(Exists(L"update\\programset.journal"));

  EXPECT_EQ("replace e24hours {dir}\\bin\\a.dll a.dll 2 0", callback_.Only("replace ")[1]);
  EXPECT_TRUE(callback_.Only("error").empty());
  const std::vector<std::string> log = LogMessages();
  const auto logged = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
  EXPECT_TRUE(logged("UpdateBin: 14:05 is outside ProgramReplaceHours 19-7, the program set waits for the restart"));
  EXPECT_TRUE(logged("UpdateBinFiles::hr = 1"));
  // A set that waits runs no action now.
  for (const std::string& line : log) EXPECT_EQ(std::string::npos, line.find("DoAction")) << line;
}

TEST_F(ProgramHours, InsideTheHoursTheSetIsReplacedNow) {
  run_.programReplaceHours = policy::HourWindow{19, 7};
  clock_.SetLocalTime(LocalTime(23, 30));
  EXPECT_HR(S_OK, engine::RunUpdate(run_));
  for (const wchar_t* name : kNames) EXPECT_EQ(new_, Installed(name));
  EXPECT_TRUE(ops_.Of("restart-replace").empty());
}

// The decision itself, at the edges of the hours: the first minute of the
// window is inside, the first minute of its end hour outside.
TEST(ProgramSetWaitsForRestart, TheWindowsHoursAtTheirEdges) {
  struct Case {
    policy::HourWindow window;
    WORD hour, minute;
    bool waits;
  };
  const Case cases[] = {
      {{19, 7}, 18, 59, true}, {{19, 7}, 19, 0, false}, {{19, 7}, 0, 0, false},
      {{19, 7}, 6, 59, false}, {{19, 7}, 7, 0, true},   {{8, 17}, 8, 0, false},
      {{8, 17}, 16, 59, false}, {{8, 17}, 17, 0, true}, {{8, 17}, 7, 59, true},
  };
  testsupport::FakeClock clock;
  testsupport::ScopedClock useClock(&clock);
  UpdRunContext run;
  manifest::FileEntry program;
  program.kind = manifest::kFileProgram;
  program.group = L"e24hours";
  run.updateInfo.binFiles.Append(program);
  for (const Case& c : cases) {
    run.programReplaceHours = c.window;
    clock.SetLocalTime(LocalTime(c.hour, c.minute));
    EXPECT_EQ(c.waits, engine::ProgramSetWaitsForRestart(run))
        << c.window.start << "-" << c.window.end << " at " << c.hour << ":" << c.minute;
  }
  // Without the policy every hour is one for replacing.
  run.programReplaceHours.reset();
  clock.SetLocalTime(LocalTime(12, 0));
  EXPECT_FALSE(engine::ProgramSetWaitsForRestart(run));
  // Nor is there a set to wait when the program files are none, the host's
  // update packs or a failed group's.
  run.programReplaceHours = policy::HourWindow{19, 7};
  run.failedGroups.insert(L"e24hours");
  EXPECT_FALSE(engine::ProgramSetWaitsForRestart(run));
  run.failedGroups.clear();
  run.updateInfo.binFiles.Entries()[0].kind = manifest::kFileUpdatePack;
  EXPECT_FALSE(engine::ProgramSetWaitsForRestart(run));
}

}  // namespace
