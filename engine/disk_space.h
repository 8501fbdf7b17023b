#pragma once
// Room on the disks before a run downloads anything. The first sign of a
// full disk would otherwise be a write that fails halfway through a set:
// files fetched for nothing, and a set that cannot be installed. So before
// the library stage fetches its first byte, the run sums, from the
// manifest's sizes, what it will write on each volume:
//   - in the download folder, every file it fetches, less what lies at its
//     download place already (a file there is written over);
//   - below the backup root, a backup of every installed file it replaces
//     (as a copy, which a file in use needs), less an earlier backup there;
//   - at the installed place, every new file whose place lies on another
//     volume than its download (one on the same volume is renamed there).
// The packs themselves come into memory, never whole to disk. A volume
// that holds several of these places counts once, with all of them, and
// its free space (what this process may use of it) must cover the sum.
// When it does not, nothing is downloaded: the run fails with
// ERROR_DISK_FULL as its code and the volume's path as the failed item.

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/upd_run_context.h"

namespace engine {

// The system's answers about volumes; tests put their own in place.
class IVolumeSpace {
 public:
  virtual ~IVolumeSpace() = default;
  // The root of the volume that holds path (which may not exist yet):
  // "C:\", or a mounted folder's path with its trailing separator; empty
  // when it cannot be told.
  virtual std::wstring VolumeOf(const std::wstring& path) = 0;
  // The bytes this process may still write where folder lies (a folder
  // that may not exist yet); false when it cannot be told.
  virtual bool FreeBytes(const std::wstring& folder, std::uint64_t* bytes) = 0;
};

IVolumeSpace& VolumeSpace();
// Tests only: null restores the system's.
void SetVolumeSpaceForTest(IVolumeSpace* space);

// S_OK when every volume has room for what the run will write there, else
// HRESULT_FROM_WIN32(ERROR_DISK_FULL) with run.failedUrl the first volume
// short of room and run.diskShortfall what it lacks, told to the run's
// detail sink (OnDiskShort) before anybody reports the failure, and a log
// line. A
// volume whose free space cannot be told is taken to have room.
HRESULT CheckDiskSpace(UpdRunContext& run);

}  // namespace engine
