#include "product/log_settings.h"

#include <windows.h>

#include <mutex>

#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"

namespace log_settings {

void ApplyOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Runs inside CreateObject: without the memory to build the paths the
    // log simply stays off, and nothing is thrown at the host.
    try {
      const UINT enable = ::GetPrivateProfileIntW(L"log", L"enable", 0, folders::SettingsFilePath().c_str());
      if (enable != 0) GetLog()->Configure(path::Join(folders::LogFolder(), L"update.log"), true);
    } catch (...) {
    }
  });
}

}  // namespace log_settings
