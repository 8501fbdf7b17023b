#include "release/previous_release.h"

#include "foundation/files/path_string.h"
#include "manifest/manifest.h"
#include "release/file_io.h"
#include "release/staging_folder.h"

namespace release {

bool ReadPreviousRelease(const std::wstring& oldOut, const std::wstring& manifestName, PreviousRelease* previous,
                         Problem* problem) {
  const std::wstring folder = FullPath(oldOut);
  const std::wstring path = path::Join(folder, L"orbil\\" + manifestName + L".ini");
  if (!Exists(path)) {
    *problem = Problem{folder, L"holds no orbil\\" + manifestName + L".ini: --previous names the output folder that "
                               L"orbil-release pack wrote for the release this one follows"};
    return false;
  }
  manifest::Manifest loaded;
  if (loaded.Load(path.c_str()) < 0 || !loaded.HasSection(L"main")) {
    *problem = Problem{path, L"the component's reader cannot load it as a manifest"};
    return false;
  }
  PreviousRelease read;
  read.manifestPath = path;
  for (const std::wstring& module : loaded.ReadList(L"main", L"module")) {
    for (const wchar_t* list : {L"libfile", L"binfile"}) {
      for (const std::wstring& file : loaded.ReadList(module, list)) {
        const std::wstring check = loaded.ReadCondition(file, L"check");
        if (!check.empty()) read.checks.push_back(check);
      }
    }
  }
  *previous = std::move(read);
  return true;
}

}  // namespace release
