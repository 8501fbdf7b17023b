#include "host/restart_lines.h"

#include "host/component.h"
#include "host/result_text.h"
#include "orbilupd.h"

namespace host {
namespace {

// The targets of the system's list of moves due at the restart, without the
// "!\??\" or "\??\" the list writes before them; deletes are left out.
std::vector<std::wstring> RestartTargets() {
  std::vector<std::wstring> targets;
  // Read by name, so that no key handle is held while the buffer grows.
  const wchar_t* const key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  const wchar_t* const value = L"PendingFileRenameOperations";
  std::vector<wchar_t> units;
  DWORD bytes = 0;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &bytes) ==
      ERROR_SUCCESS) {
    units.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(units.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_MULTI_SZ, nullptr, units.data(), &bytes) !=
        ERROR_SUCCESS) {
      units.clear();
    }
  }
  // Pairs of zero-terminated strings; an empty one where a source would
  // begin ends the list (an empty target is a delete).
  std::size_t at = 0;
  const std::size_t end = units.empty() ? 0 : units.size() - 1;
  while (at < end && units[at] != L'\0') {
    const std::wstring source(&units[at]);
    at += source.size() + 1;
    if (at > end) break;
    std::wstring target(&units[at]);
    at += target.size() + 1;
    if (target.empty()) continue;
    if (target[0] == L'!') target.erase(0, 1);
    if (target.compare(0, 4, L"\\??\\") == 0) target.erase(0, 4);
    targets.push_back(target);
  }
  return targets;
}

bool Below(const std::wstring& path, std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return path.size() > folder.size() &&
         ::CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool PrintRestartReport(Output& output, HRESULT code, const std::wstring& path) {
  if (code != ORBIL_E_RESTART_INCOMPLETE && code != ORBIL_E_RESTART_STILL_MIXED) return false;
  output.Line(L"restart     " + path + L" was not replaced by the last restart: " + ResultMeaning(code));
  return true;
}

std::wstring PendingRestartLine(const std::wstring& folder) {
  // No folder known: every waiting file would count as this installation's.
  if (folder.empty()) return std::wstring();
  std::wstring named;
  std::size_t count = 0;
  for (const std::wstring& target : RestartTargets()) {
    if (!Below(target, folder)) continue;
    named += (count++ == 0 ? L"" : L", ") + target;
  }
  if (count == 0) return std::wstring();
  return L"restart     " + std::to_wstring(count) + (count == 1 ? L" file" : L" files") +
         L" of this installation wait for the next restart: " + named;
}

void ShowPendingRestart(Command command, Output& output) {
  if (command != Command::kUpdate && command != Command::kWatch && command != Command::kCheck) return;
  const std::wstring line = PendingRestartLine(HostFolder());
  if (!line.empty()) output.Line(line);
}

}  // namespace host
