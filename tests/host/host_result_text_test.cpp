// Short meanings of the codes the component reports, by kind of code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/names.h"
#include "host/result_text.h"

namespace {

// Keeps one char for each wchar_t, which leaves ASCII unchanged. The texts expected below are
// ASCII, and narrow strings print readably when a check fails.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(HostResultText, EachKindOfCodeHasItsMeaning) {
  // The upper half of a code picks the kind and the low half carries the detail: 0xA0060194 holds
  // 0x194, HTTP status 404, and 0xA0052EE7 holds 0x2EE7, system error 12007. Status 300 covers a
  // status that is given without a name in brackets. The casts are needed because these literals
  // are unsigned and braces refuse to narrow them to the signed HRESULT.
  const std::vector<std::pair<HRESULT, std::wstring>> cases = {
      {static_cast<HRESULT>(0xA0060194), L"0xA0060194: the server answered HTTP status 404 (Not Found)"},
      {static_cast<HRESULT>(0xA00601F7), L"0xA00601F7: the server answered HTTP status 503 (Service Unavailable)"},
      {static_cast<HRESULT>(0xA006012C), L"0xA006012C: the server answered HTTP status 300"},
      {static_cast<HRESULT>(0xA0052EE7),
       L"0xA0052EE7: connection failed: the server name could not be resolved (system error 12007)"},
      {static_cast<HRESULT>(0xA0052EE5),
       L"0xA0052EE5: connection failed: the URL is not valid, or its host is not one of the update service's domains "
       L"(system error 12005)"},
      {static_cast<HRESULT>(0xA0070004), L"0xA0070004: the download's MD5 differs from the one expected"},
      {static_cast<HRESULT>(0xA0070005), L"0xA0070005: cancelled"},
      {static_cast<HRESULT>(0xA0070011),
       L"0xA0070011: the manifest pack's signature does not verify with the release key"},
      {static_cast<HRESULT>(0xA0070012), L"0xA0070012: the release is older than one already accepted"},
      {static_cast<HRESULT>(0xA0070015),
       L"0xA0070015: the release's serial cannot be recorded (is HKEY_LOCAL_MACHINE writable?), so it is not taken"},
      {static_cast<HRESULT>(0xA0070016),
       L"0xA0070016: the manifest names a file name or path the component refuses (see the log)"},
      {static_cast<HRESULT>(0xA0070017),
       L"0xA0070017: the component's work folder is there already and cannot be trusted (the log says why)"},
      {static_cast<HRESULT>(0xA0070018), L"0xA0070018: the file is not the one its manifest names (size or CRC-32)"},
      {static_cast<HRESULT>(0xA0070020),
       L"0xA0070020: the signed release has expired: its expires time is past on this machine's clock"},
      {static_cast<HRESULT>(0xA0070022),
       L"0xA0070022: the last restart did not replace the whole program set; it was brought back to one version "
       L"(the log names each file)"},
      {static_cast<HRESULT>(0xA0070023),
       L"0xA0070023: the last restart did not replace the whole program set, and the files in use keep it mixed "
       L"until the next restart, which replaces the rest"},
      {static_cast<HRESULT>(0xA0070024),
       L"0xA0070024: another replacement of the program files held them for longer than a run waits"},
      {E_NOTIMPL, L"0x80004001: not available in this build of the component"},
  };
  // EXPECT lets the loop go on after a mismatch, and the hex code that opens each text tells which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(Narrow(c.second), Narrow(host::DescribeResult(c.first)));
}

TEST(HostResultText, SystemErrorsAreWordedByTheSystemOnOneLine) {
  // ERROR_SHARING_VIOLATION is 32, so the macro gives 0x80070020. The table's 0xA0070020 has the
  // same low half but another meaning, so the low half alone cannot choose the text.
  const std::wstring text = host::DescribeResult(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  // Only the prefix is compared, since the system's wording depends on its language.
  EXPECT_EQ(0u, text.find(L"0x80070020: system error 32: ")) << Narrow(text);
  // A longer text proves that some wording follows the prefix.
  EXPECT_GT(text.size(), std::wstring(L"0x80070020: system error 32: ").size());
  // System messages usually end in a line break, which would split the host's one-line reports.
  EXPECT_EQ(std::wstring::npos, text.find_first_of(L"\r\n"));
}

TEST(HostNames, StatusesHaveNamesAndUnknownOnesTheirNumber) {
  EXPECT_EQ(L"downloading the manifest", host::StatusName(1));
  EXPECT_EQ(L"nothing to update", host::StatusName(10));
  // 11 is just past 10, a status with a name, so the number itself is shown.
  EXPECT_EQ(L"status 11", host::StatusName(11));
  EXPECT_EQ(L"enumUpdStatusUpdateFilesFinished", host::StatusEnumName(5));
  // Each half packs two parts, the first in its upper 16 bits: 0x00010002 gives 1.2 and 0x00030004
  // gives 3.4.
  EXPECT_EQ(L"1.2.3.4", host::VersionFromHalves((1u << 16) | 2, (3u << 16) | 4));
}

}  // namespace
