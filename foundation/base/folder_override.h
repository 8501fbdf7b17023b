#pragma once
// A folder that tests put in place of one the product's layout gives, read
// and set from any thread. Empty means "no override".

#include <mutex>
#include <string>

class FolderOverride {
 public:
  void Set(const std::wstring& folder) { Exchange(folder); }

  // Sets folder and answers the override it replaces.
  std::wstring Exchange(const std::wstring& folder) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::wstring previous = folder_;
    folder_ = folder;
    return previous;
  }

  // The override, or productFolder() when none is set; productFolder is
  // asked only then.
  template <typename ProductFolder>
  std::wstring Or(ProductFolder&& productFolder) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!folder_.empty()) return folder_;
    }
    return productFolder();
  }

 private:
  std::mutex mutex_;
  std::wstring folder_;
};
