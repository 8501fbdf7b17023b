#pragma once
// The web file: the sink that writes one HTTP response body to the file at
// path and, when asked, computes the MD5 digest of what it wrote. Each
// download creates one on its stack, sets the path and hands it to the
// request; it is never shared between threads.

#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/base/handles.h"
#include "foundation/digests/md5.h"
#include "transfer/web_file_sink.h"

// The digest half: Reset, GetDigest and the file's lifetime. Writing is left
// to the derived class.
class CZrUpdWebFileBase : public IZrUpdWebFile {
 public:
  CZrUpdWebFileBase() = default;
  ~CZrUpdWebFileBase() override = default;  // the file closes with its owner
  CZrUpdWebFileBase(const CZrUpdWebFileBase&) = delete;
  CZrUpdWebFileBase& operator=(const CZrUpdWebFileBase&) = delete;

  HRESULT Reset(BOOL computeDigest) override;
  HRESULT GetDigest(std::wstring* digest) override;

  // Full path of the target file; set before Begin.
  const std::wstring& Path() const { return path_; }
  void SetPath(const std::wstring& path) { path_ = path; }

  bool IsOpen() const { return file_.valid(); }
  void Close() { file_.reset(); }
  // Whether any try created the file at the path (Begin), so that what is
  // there is this download's.
  bool Created() const { return created_; }

 protected:
  void AddToDigest(const BYTE* bytes, DWORD count) {
    if (digestOn_) md5_.Update(bytes, count);
  }

  BOOL digestOn_ = FALSE;
  checksum::Md5 md5_;
  std::wstring path_;
  handles::UniqueFile file_;
  bool created_ = false;
};

class CZrUpdWebFile : public CZrUpdWebFileBase {
 public:
  CZrUpdWebFile() = default;
  explicit CZrUpdWebFile(const std::wstring& path) { SetPath(path); }
  ~CZrUpdWebFile() override = default;

  // Creates the file anew (no sharing) and gives it its final size at once.
  // A body announced larger than the size limit is refused before any file
  // is made (ERROR_FILE_TOO_LARGE): a server's length alone must not take
  // the disk.
  HRESULT Begin(DWORD totalLength) override;
  HRESULT Seek(DWORD offset) override;
  // All count bytes or a failure: a write that stores fewer gives its own
  // system error, ERROR_DISK_FULL when the system reports none.
  HRESULT Write(const BYTE* bytes, DWORD count) override;
  HRESULT End() override;

  // The largest body taken; no limit unless set.
  void SetSizeLimit(std::uint64_t bytes) { sizeLimit_ = bytes; }

 private:
  std::uint64_t sizeLimit_ = UINT64_MAX;
};
