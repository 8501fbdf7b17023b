// The records of a set deferred to the restart and of what the restart
// made of it: what is written reads back the same, and a record that is
// damaged anywhere does not read at all.

#include "engine/restart_record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::restart_record::Decode;
using engine::restart_record::DecodeReport;
using engine::restart_record::Encode;
using engine::restart_record::EncodeReport;
using engine::restart_record::File;
using engine::restart_record::Report;
using engine::restart_record::Version;

// A version of a file that is there. Without a hash the record holds only size and checksum, so
// V(0, 0) is written as 0:00000000 with no third part.
Version V(std::uint64_t size, std::uint32_t crc, const std::string& sha = std::string()) {
  Version version;
  version.present = true;
  version.size = size;
  version.crc = crc;
  version.sha256 = sha;
  return version;
}

// Three files, one for each form an old version can take: a has one that was read, b has none, and
// c has one that could not be read. Only a's new version carries a hash.
std::vector<File> TwoFiles() {
  File a{L"C:\\Orbil\\a.dll", L"C:\\ProgramData\\OrbilUpdate\\ORBIL\\update\\core\\a.dll",
         L"C:\\ProgramData\\OrbilUpdate\\update\\core\\a.dll", V(4096, 0x0badf00d, std::string(64, 'e')),
         V(1000, 0xcafe0001)};
  File b{L"C:\\Orbil\\new here.dll", L"C:\\W\\b.dll", L"C:\\W\\u\\b.dll", V(0, 0), Version()};
  // Present and unknown together stand for a file that is there but was not read. It is written as
  // "?", apart from the "-" of a default Version.
  Version unread;
  unread.present = true;
  unread.unknown = true;
  File c{L"C:\\Orbil\\in use.dll", L"C:\\W\\c.dll", L"C:\\W\\u\\c.dll", V(5, 5), unread};
  return {a, b, c};
}

// The sizes are compared first, so the index is good for both lists; order counts.
bool SameFiles(const std::vector<File>& x, const std::vector<File>& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].installed != y[i].installed || x[i].newFile != y[i].newFile || x[i].backup != y[i].backup ||
        !(x[i].newVersion == y[i].newVersion) || !(x[i].oldVersion == y[i].oldVersion)) {
      return false;
    }
  }
  return true;
}

TEST(RestartRecordText, ReadsBackWhatWasWritten) {
  const std::wstring text = Encode(TwoFiles());
  std::vector<File> read;
  ASSERT_TRUE(Decode(text, read));
  EXPECT_TRUE(SameFiles(TwoFiles(), read));
  // The literal text is checked as well, since a round trip alone would still pass if Encode and
  // Decode changed together.
  EXPECT_EQ(0u, text.find(L"orbil program set restart 1\nfile\tC:\\Orbil\\a.dll\t"));
  EXPECT_NE(std::wstring::npos, text.find(L"\t4096:0badf00d:eeee"));
  EXPECT_NE(std::wstring::npos, text.find(L"\t0:00000000\t-\n"));
  EXPECT_NE(std::wstring::npos, text.find(L"\t5:00000005\t?\n"));

  // The second line holds a tab, which also separates the fields of a file line in the set's
  // record; it must come back inside its line.
  Report report{0xA0070022u, L"C:\\Orbil\\b.dll", {L"RestartCheck: C:\\Orbil\\b.dll: not replaced", L"x\ty"}};
  Report readReport;
  ASSERT_TRUE(DecodeReport(EncodeReport(report), readReport));
  EXPECT_EQ(report.code, readReport.code);
  EXPECT_EQ(report.path, readReport.path);
  EXPECT_EQ(report.lines, readReport.lines);
  // readReport still holds the two lines of the report before, so finding none shows that decoding
  // replaces them.
  Report empty{0xA0070023u, L"", {}};
  EXPECT_TRUE(DecodeReport(EncodeReport(empty), readReport));
  EXPECT_TRUE(readReport.lines.empty());
}

TEST(RestartRecordText, ARecordDamagedAnywhereDoesNotRead) {
  const std::wstring text = Encode(TwoFiles());
  // Changes the first place where the fragment stands. If it is nowhere, the expectation fails and
  // replace throws on npos, so no case runs undamaged by mistake.
  const auto edited = [&](const std::wstring& from, const std::wstring& to) {
    std::wstring changed = text;
    const std::size_t at = changed.find(from);
    EXPECT_NE(std::wstring::npos, at) << std::string(from.begin(), from.end());
    return changed.replace(at, from.size(), to);
  };
  // Encode does not refuse a set that Decode will not take, so such cases can be built with it.
  const std::wstring cases[] = {
      L"",
      text.substr(0, text.size() - 1),                   // its last line end lost
      text.substr(0, text.find(L"end\t")),               // no end line
      edited(L"a.dll\t", L"A.dll\t"),                    // one character changed
      edited(L"orbil program set restart 1", L"orbil program set restart 2"),
      Encode({}),                                        // no file
      Encode({File{L"C:\\a", L"C:\\n", L"C:\\b", Version(), Version()}}),  // no new version
      edited(L"\t4096:0badf00d:", L"\t?\t:"),         // a new version that was not read
      Encode({File{L"C:\\a", L"C:\\n", L"C:\\b", V(1, 1, "E0"), Version()}}),
      Encode({File{L"", L"C:\\n", L"C:\\b", V(1, 1), Version()}}),
      text + L"file\tmore\n",
  };
  // The list starts filled, to show that a failed Decode leaves the caller's files as they were.
  for (const std::wstring& damaged : cases) {
    std::vector<File> read = TwoFiles();
    EXPECT_FALSE(Decode(damaged, read)) << std::string(damaged.begin(), damaged.end());
    EXPECT_TRUE(SameFiles(TwoFiles(), read));
  }
  // Neither kind reads as the other.
  Report report;
  EXPECT_FALSE(DecodeReport(text, report));
  std::vector<File> read;
  EXPECT_FALSE(Decode(EncodeReport(Report{1, L"p", {L"l"}}), read));
}

}  // namespace
