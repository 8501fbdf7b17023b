// orbil-host --version: the component beside the host, its version and the
// build settings that decide what it accepts, as the component itself
// tells them (IUpdUtility2).

#include <vector>

#include "host/commands.h"
#include "host/component.h"
#include "host/exit_code.h"
#include "host/json_text.h"
#include "host/result_text.h"

namespace host {
namespace {

// Asks the component for one build setting and gives an empty string when the query fails, so
// callers see failure and an empty setting alike. The first call offers 256 characters. If the
// component answers that this is too small and asks for 300, the buffer grows to 300 and a second
// call fetches the text.
std::wstring Info(IUpdUtility2* utility, DWORD item) {
  DWORD needed = 0;
  std::vector<wchar_t> buffer(256);
  HRESULT hr = utility->GetBuildInfo(item, buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
  // Testing needed as well means the buffer can only grow; a second call with no more room would
  // be pointless.
  if (hr == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) && needed > buffer.size()) {
    buffer.resize(needed);
    hr = utility->GetBuildInfo(item, buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
  }
  // Building the string from the pointer stops at the first null character, so the unused tail of
  // the buffer is left out.
  return SUCCEEDED(hr) ? std::wstring(buffer.data()) : std::wstring();
}

// Cuts a list at its commas, without trimming spaces. An empty list gives no items, while "a,"
// gives "a" and an empty item: start becomes 2, equal to the size, and the loop runs once more.
std::vector<std::wstring> Split(const std::wstring& list) {
  std::vector<std::wstring> items;
  std::size_t start = 0;
  while (start <= list.size() && !list.empty()) {
    const std::size_t comma = list.find(L',', start);
    items.push_back(list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

int RunVersionCommand(const Arguments& arguments, Component& component, Output& output) {
  const std::wstring dll = HostFolder() + L"\\orbilupd.dll";
  Ref<IUpdUtility> utility;
  const HRESULT created = component.Factory()(IID_IUpdUtility, utility.put());
  Ref<IUpdUtility2> detailed;
  // The order matters: when the factory failed, the || stops before the call through utility,
  // which may still be null.
  if (FAILED(created) || FAILED(utility->QueryInterface(IID_IUpdUtility2, detailed.put()))) {
    output.Error(L"orbil-host: " + dll + L" tells no build settings (it predates IUpdUtility2)");
    return kExitFailed;
  }
  const std::wstring version = Info(detailed.get(), enumBuildVersion);
  const std::wstring server = Info(detailed.get(), enumBuildUpdateServer);
  const std::vector<std::wstring> domains = Split(Info(detailed.get(), enumBuildAcceptedDomains));
  const std::wstring key = Info(detailed.get(), enumBuildReleaseKey);
  // Only the exact text "1" counts as required; any other answer, an empty one included, reads as
  // not required.
  const bool signedPrograms = Info(detailed.get(), enumBuildSignedPrograms) == L"1";
  if (arguments.json) {
    std::wstring list = L"[";
    // The list already holds its opening bracket, so a length above 1 means an item came before
    // and a comma is due. No domains leaves a plain [].
    for (const std::wstring& domain : domains) list += (list.size() > 1 ? L"," : L"") + JsonString(domain);
    output.Line(JsonObject()
                    .Text(L"tool", L"orbil-host")
                    .Text(L"component", dll)
                    .Text(L"version", version)
                    .Text(L"updateServer", server)
                    .Raw(L"acceptedDomains", list + L"]")
                    .Bool(L"signedReleases", !key.empty())
                    .TextOrNull(L"releaseKey", key)
                    .Bool(L"signedProgramsRequired", signedPrograms)
                    .Line());
    return kExitDone;
  }
  std::wstring joined;
  for (const std::wstring& domain : domains) joined += (joined.empty() ? L"" : L", ") + domain;
  output.Line(L"orbil-host, the reference host, with " + dll + L" " + version);
  output.Line(L"update server: " + server);
  output.Line(L"accepted domains: " + joined + L" (downloads go only to hosts under them)");
  // Only the first 16 characters are shown to keep the line short; substr takes a shorter key
  // whole. The JSON form above carries the full key.
  output.Line(key.empty() ? std::wstring(L"release key: none: releases are not signed")
                          : L"release key: " + key.substr(0, 16) + L"...: every manifest pack must be signed with it");
  output.Line(signedPrograms ? L"signed programs: required: a downloaded program must be signed by a trusted publisher"
                             : L"signed programs: not required");
  return kExitDone;
}

}  // namespace host
