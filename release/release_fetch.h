#pragma once
// Fetching what a release serves, as a component fetches it: the
// component's own download (three tries, its HTTP layer and host check, and
// this machine's proxy settings file, which the component beside
// orbil-release.exe would read), into a scratch folder of the user's
// temporary folder that goes with everything in it at the end.

#include <windows.h>

#include <string>

namespace release {

bool IsUrl(const std::wstring& text);

// "the server answered HTTP status 404", "the connection failed (system
// error 12029)", ...
std::wstring DownloadProblem(HRESULT code);

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Empty when no folder could be made.
  const std::wstring& Path() const { return path_; }
  // A new file name in the folder, ending in suffix.
  std::wstring Next(const wchar_t* suffix);

 private:
  std::wstring path_;
  int count_ = 0;
};

// Downloads url into path; on failure nothing stays at path and *problem
// says why (a URL the component refuses included).
bool FetchFile(const std::wstring& url, const std::wstring& path, std::wstring* problem);

}  // namespace release
