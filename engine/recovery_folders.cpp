/*
 * Tests each path against the product's folders and the work folder, and returns the first that
 * lies under none of them.
 */
#include "engine/recovery_folders.h"

#include <windows.h>

#include "engine/contained_path.h"
#include "product/product_folders.h"
#include "product/work_folder.h"

namespace engine {

std::wstring FirstPathOutside(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> allowed = {folders::HostFolder(), folders::ComponentFolder(), folders::DataRoot()};
  std::wstring work;
  // When the work folder cannot be had, a path that lies only there counts as outside.
  if (SUCCEEDED(folders::WorkFolder(&work))) allowed.push_back(work);
  for (const std::wstring& path : paths) {
    bool inside = false;
    for (const std::wstring& folder : allowed) inside = inside || IsPlainPathUnder(path, folder);
    if (!inside) return path;
  }
  return std::wstring();
}

}  // namespace engine
