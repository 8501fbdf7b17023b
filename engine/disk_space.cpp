#include "engine/disk_space.h"

#include <atomic>
#include <deque>
#include <vector>

#include "engine/contained_path.h"
#include "engine/entry_paths.h"
#include "foundation/files/log_file.h"
#include "foundation/files/path_string.h"

namespace engine {
namespace {

// The nearest folder of path's that exists: where the system can be asked
// about a place not made yet.
std::wstring ExistingFolderOf(std::wstring path) {
  for (;;) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return path;
    const std::wstring before = path;
    path::RemoveLastElement(path);
    if (path.empty() || path == before) return std::wstring();
  }
}

class SystemVolumeSpace final : public IVolumeSpace {
 public:
  std::wstring VolumeOf(const std::wstring& path) override {
    const std::wstring folder = ExistingFolderOf(path);
    if (folder.empty()) return std::wstring();
    std::vector<wchar_t> volume(folder.size() + MAX_PATH + 2, L'\0');
    if (!::GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
      return std::wstring();
    }
    return volume.data();
  }
  bool FreeBytes(const std::wstring& folder, std::uint64_t* bytes) override {
    const std::wstring existing = ExistingFolderOf(folder);
    ULARGE_INTEGER available = {};
    if (existing.empty() || !::GetDiskFreeSpaceExW(existing.c_str(), &available, nullptr, nullptr)) return false;
    *bytes = available.QuadPart;
    return true;
  }
};

SystemVolumeSpace g_system;
std::atomic<IVolumeSpace*> g_test{nullptr};

std::uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool SameVolume(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// What the run writes on each volume, and the least free space any of its
// places there reports (a volume reports the same everywhere; under some
// systems' mounts the places of one "volume" are file systems of their own).
struct Volume {
  std::wstring root;
  std::uint64_t needed = 0;
  std::uint64_t free = 0;
  bool freeKnown = false;
};

class Needs {
 public:
  explicit Needs(IVolumeSpace& space) : space_(space) {}

  void Add(const std::wstring& place, std::uint64_t bytes) {
    if (bytes == 0) return;
    const Folder& folder = FolderOf(place);
    if (folder.volume == nullptr) return;  // nothing to be told of it: it is not held up
    folder.volume->needed += bytes;
  }

  // The volume of place's folder, or null when it cannot be told.
  const Volume* VolumeOf(const std::wstring& place) { return FolderOf(place).volume; }

  // The first volume short of room, or null.
  const Volume* Short() const {
    for (const Volume& volume : volumes_) {
      if (volume.freeKnown && volume.needed > volume.free) return &volume;
    }
    return nullptr;
  }

 private:
  // A folder the run writes in, asked about once: the files of a run lie
  // in a few folders, and the system's answers are not cheap.
  struct Folder {
    std::wstring path;
    Volume* volume = nullptr;
  };

  const Folder& FolderOf(const std::wstring& place) {
    std::wstring path = place;
    path::RemoveLastElement(path);
    for (const Folder& folder : folders_) {
      if (folder.path == path) return folder;
    }
    Folder folder;
    folder.path = path;
    const std::wstring root = space_.VolumeOf(place);
    if (!root.empty()) {
      folder.volume = &VolumeNamed(root);
      std::uint64_t free = 0;
      if (space_.FreeBytes(path, &free) && (!folder.volume->freeKnown || free < folder.volume->free)) {
        folder.volume->free = free;
        folder.volume->freeKnown = true;
      }
    }
    folders_.push_back(folder);
    return folders_.back();
  }

  Volume& VolumeNamed(const std::wstring& root) {
    for (Volume& volume : volumes_) {
      if (SameVolume(volume.root, root)) return volume;
    }
    volumes_.push_back(Volume{root});
    return volumes_.back();
  }

  IVolumeSpace& space_;
  std::deque<Volume> volumes_;  // stable addresses for the folders' pointers
  std::vector<Folder> folders_;
};

void AddEntry(UpdRunContext& run, const std::wstring& backupRoot, const manifest::FileEntry& entry, Needs& needs) {
  if (entry.kind == manifest::kFileUpdatePack) return;  // the host's to fetch
  const EntryPaths paths = PathsOf(run, backupRoot, entry);
  if (!IsPlainPathUnder(paths.newFile, run.downloadFolder)) return;  // refused at its download
  const std::uint64_t size = entry.size;
  const std::uint64_t there = SizeOf(paths.newFile);
  needs.Add(paths.newFile, size > there ? size - there : 0);

  const std::uint64_t installed = SizeOf(paths.installed);
  if (!backupRoot.empty() && IsPlainPathUnder(paths.backupFile, backupRoot)) {
    const std::uint64_t earlier = SizeOf(paths.backupFile);
    needs.Add(paths.backupFile, installed > earlier ? installed - earlier : 0);
  }
  // Moved within its volume, a new file is renamed into place.
  const Volume* downloaded = needs.VolumeOf(paths.newFile);
  if (downloaded == nullptr || downloaded != needs.VolumeOf(paths.installed)) needs.Add(paths.installed, size);
}

}  // namespace

IVolumeSpace& VolumeSpace() {
  IVolumeSpace* test = g_test.load(std::memory_order_acquire);
  return test != nullptr ? *test : g_system;
}

void SetVolumeSpaceForTest(IVolumeSpace* space) { g_test.store(space, std::memory_order_release); }

HRESULT CheckDiskSpace(UpdRunContext& run) {
  run.diskShortfall = UpdRunContext::DiskShortfall();
  Needs needs(VolumeSpace());
  const std::wstring backupRoot = BackupRoot();
  for (const manifest::FileEntry& entry : run.updateInfo.libFiles.Entries()) AddEntry(run, backupRoot, entry, needs);
  for (const manifest::FileEntry& entry : run.updateInfo.binFiles.Entries()) AddEntry(run, backupRoot, entry, needs);
  const Volume* lacking = needs.Short();
  if (lacking == nullptr) return S_OK;
  GetLog()->WriteLog(L"CheckDiskSpace: %s needs %I64u bytes for the run, %I64u are free: nothing is downloaded",
                     lacking->root.c_str(), lacking->needed, lacking->free);
  run.diskShortfall.volume = lacking->root;
  run.diskShortfall.needed = lacking->needed;
  run.diskShortfall.free = lacking->free;
  run.failedUrl = lacking->root;
  if (run.details != nullptr) run.details->OnDiskShort(lacking->root.c_str(), lacking->needed, lacking->free);
  return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
}

}  // namespace engine
