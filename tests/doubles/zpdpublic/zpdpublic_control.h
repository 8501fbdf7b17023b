#pragma once
// Puts the partner library double in place for one test: the component
// looks for "zpdpublic.dll" in the double's folder, forgets what it had
// loaded and determined, and the test tells the double what to answer.
// Going away, it restores the plain product (no partner library).

#include <windows.h>

#include <string>

#include "foundation/base/win_module.h"
#include "foundation/files/path_string.h"
#include "product/partner_library.h"
#include "product/product_folders.h"
#include "product/registry_key_path.h"

namespace testsupport {

inline std::wstring PartnerDoubleFolder() { return path::Join(folders::HostFolder(), L"zpdpublic_double"); }

// The component without any partner library: it looks in folder, which
// holds none (or whatever the test put there).
class ScopedPartnerFolder {
 public:
  explicit ScopedPartnerFolder(const std::wstring& folder) {
    partner::UsePartnerFolderForTest(folder);
    keypath::ForgetProductSegmentForTest();
  }
  ~ScopedPartnerFolder() {
    partner::UsePartnerFolderForTest(L"");
    keypath::ForgetProductSegmentForTest();
  }
  ScopedPartnerFolder(const ScopedPartnerFolder&) = delete;
  ScopedPartnerFolder& operator=(const ScopedPartnerFolder&) = delete;
};

class PartnerDouble {
 public:
  PartnerDouble() : folder_(PartnerDoubleFolder()) {
    // The same module the component loads: one instance of its answers.
    module_.Load(path::Join(PartnerDoubleFolder(), partner::kPartnerLibraryName).c_str());
    Reset();
  }
  ~PartnerDouble() { Reset(); }
  PartnerDouble(const PartnerDouble&) = delete;
  PartnerDouble& operator=(const PartnerDouble&) = delete;

  bool IsLoaded() const { return module_.IsLoaded(); }

  // See QueryOEMStrW in the double for what the four values mean.
  void SetAnswer(DWORD id, const std::wstring& text, bool succeeds = true, DWORD neededLength = 0) const {
    using Fn = void(WINAPI*)(DWORD, const wchar_t*, BOOL, DWORD);
    if (auto fn = module_.ProcAs<Fn>("ZpdDoubleSetAnswer")) fn(id, text.c_str(), succeeds ? TRUE : FALSE, neededLength);
  }
  void Reset() const {
    using Fn = void(WINAPI*)();
    if (auto fn = module_.ProcAs<Fn>("ZpdDoubleReset")) fn();
  }
  DWORD CallCount() const {
    using Fn = DWORD(WINAPI*)();
    auto fn = module_.ProcAs<Fn>("ZpdDoubleCallCount");
    return fn ? fn() : 0;
  }
  DWORD CallLength(DWORD index) const {
    using Fn = DWORD(WINAPI*)(DWORD);
    auto fn = module_.ProcAs<Fn>("ZpdDoubleCallLength");
    return fn ? fn(index) : 0;
  }
  bool CallWasLocked(DWORD index) const {
    using Fn = BOOL(WINAPI*)(DWORD);
    auto fn = module_.ProcAs<Fn>("ZpdDoubleCallWasLocked");
    return fn && fn(index) != FALSE;
  }

 private:
  WinMod::CWinModule module_;
  ScopedPartnerFolder folder_;
};

}  // namespace testsupport
