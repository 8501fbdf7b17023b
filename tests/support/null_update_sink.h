#pragma once
// An update sink that lets every run go on and keeps nothing: for tests and
// helper programs that look at the files a run leaves, not at its reports,
// and the base of sinks that record only some of them.

#include "orbilupd.h"

namespace testsupport {

class NullUpdateSink : public IOrbilUpdateSink {
 public:
  void __stdcall OnUpdateType(DWORD) override {}
  int __stdcall OnUpdateStatus(DWORD, DWORD) override { return 1; }
  void __stdcall OnUpdateError(DWORD, HRESULT, const wchar_t*) override {}
  void __stdcall OnPreUpdateFile(const wchar_t*, const wchar_t*, DWORD, const wchar_t*, const wchar_t*) override {}
  int __stdcall OnBeforeReplace(DWORD) override { return 1; }
  void __stdcall OnReplaceFile(const wchar_t*, const wchar_t*, const OrbilFileEntry*, DWORD, DWORD) override {}
  void __stdcall OnFileReplaced(const wchar_t*, const wchar_t*, const OrbilFileEntry*) override {}
  void __stdcall OnBinFileInfo(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                               const wchar_t*, const wchar_t*, DWORD, DWORD, DWORD, DWORD) override {}
};

}  // namespace testsupport
