#pragma once
// An update sink that writes down everything a run tells the host, one line
// per call, in order; paths below a root folder are written with "{dir}"
// in its place. It can refuse one status report or the replace
// confirmation. Uses only the public header, so host-level tests use it too.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "orbilupd.h"

namespace enginetest {

inline std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                          nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &narrow[0], bytes, nullptr, nullptr);
  return narrow;
}

inline std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline std::string Hex(DWORD value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%08lX", static_cast<unsigned long>(value));
  return buffer;
}

class RecordingCallback : public IOrbilUpdateSink {
 public:
  std::wstring root;
  std::vector<std::string> calls;
  // Answers 0 to the first report of this status (with this progress, when
  // it is not ~0u); 0 refuses nothing.
  DWORD refuseStatus = 0;
  DWORD refuseProgress = ~0u;
  // Answers 0 to OnBeforeReplace of this type; -1 refuses nothing.
  int refuseBeforeReplace = -1;

  void __stdcall OnUpdateType(DWORD type) override { Add("type " + std::to_string(type)); }
  int __stdcall OnUpdateStatus(DWORD status, DWORD progress) override {
    Add("status " + std::to_string(status) + " " + std::to_string(progress));
    if (status == refuseStatus && (refuseProgress == ~0u || progress == refuseProgress)) {
      refuseStatus = 0;
      return 0;
    }
    return 1;
  }
  void __stdcall OnUpdateError(DWORD status, HRESULT code, const wchar_t* failedUrl) override {
    Add("error " + std::to_string(status) + " " + Hex(static_cast<DWORD>(code)) + " " + Show(failedUrl));
  }
  void __stdcall OnPreUpdateFile(const wchar_t* group, const wchar_t* fileName, DWORD kind, const wchar_t* version,
                                 const wchar_t*) override {
    Add("pre " + Show(group) + " " + Show(fileName) + " " + std::to_string(kind) + " " + Show(version));
  }
  int __stdcall OnBeforeReplace(DWORD type) override {
    Add("before " + std::to_string(type));
    return static_cast<int>(type) == refuseBeforeReplace ? 0 : 1;
  }
  void __stdcall OnReplaceFile(const wchar_t* group, const wchar_t* installedPath, const OrbilFileEntry* entry,
                               DWORD step, DWORD error) override {
    Add("replace " + Show(group) + " " + Show(installedPath) + " " + (entry ? Show(entry->fileName) : "-") + " " +
        std::to_string(step) + " " + std::to_string(error));
  }
  void __stdcall OnFileReplaced(const wchar_t* group, const wchar_t* installedPath,
                                const OrbilFileEntry* entry) override {
    Add("replaced " + Show(group) + " " + Show(installedPath) + " " + (entry ? Show(entry->fileName) : "-"));
  }
  void __stdcall OnBinFileInfo(const wchar_t*, const wchar_t* fileName, const wchar_t*, const wchar_t*,
                               const wchar_t* crc, const wchar_t*, const wchar_t* version, DWORD size, DWORD,
                               DWORD, DWORD kind) override {
    Add("bininfo " + Show(fileName) + " " + std::to_string(kind) + " " + Show(version) + " " + std::to_string(size) +
        " " + Show(crc));
  }

  // The calls whose line starts with prefix ("status ", "replace "...).
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
      if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    }
    return found;
  }
  // The calls without the ones whose line starts with any of the prefixes.
  std::vector<std::string> Without(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> kept;
    for (const std::string& call : calls) {
      bool drop = false;
      for (const std::string& prefix : prefixes) drop = drop || call.compare(0, prefix.size(), prefix) == 0;
      if (!drop) kept.push_back(call);
    }
    return kept;
  }

 private:
  void Add(const std::string& line) { calls.push_back(line); }
  std::string Show(const wchar_t* text) const {
    if (text == nullptr) return "(null)";
    std::wstring shown = text;
    shown = ReplaceAll(shown, root, L"{dir}");
    return Utf8(shown);
  }
};

// The run details a run tells, one line per call: "transfer URL RECEIVED
// TOTAL" and "refused NAME SERIAL ACCEPTED".
class RecordingDetails : public IOrbilRunDetailSink {
 public:
  std::vector<std::string> calls;
  void __stdcall OnFileTransfer(const wchar_t* url, DWORD received, DWORD total) override {
    calls.push_back("transfer " + Utf8(url != nullptr ? url : L"(null)") + " " + std::to_string(received) + " " +
                    std::to_string(total));
  }
  void __stdcall OnReleaseRefused(const wchar_t* manifestName, DWORD serial, DWORD acceptedSerial) override {
    calls.push_back("refused " + Utf8(manifestName != nullptr ? manifestName : L"(null)") + " " +
                    std::to_string(serial) + " " + std::to_string(acceptedSerial));
  }
  void __stdcall OnServerSilent(const wchar_t* host, DWORD seconds) override {
    calls.push_back("silent " + Utf8(host != nullptr ? host : L"(null)") + " " + std::to_string(seconds));
  }
  void __stdcall OnDiskShort(const wchar_t* volume, ULONGLONG needed, ULONGLONG available) override {
    calls.push_back("short " + Utf8(volume != nullptr ? volume : L"(null)") + " " + std::to_string(needed) + " " +
                    std::to_string(available));
  }
};

}  // namespace enginetest
