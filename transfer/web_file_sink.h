#pragma once
// The receiving end of one HTTP response body: the web file object. The
// request calls Begin, Seek(0), Write for every chunk and End; the download
// operations call Reset before every try and GetDigest after it.
// Lives on the stack of the operation that downloads; never shared between
// threads.

#include <windows.h>

#include <string>

class IZrUpdWebFile {
 public:
  // Stores the digest flag and starts a fresh MD5 computation.
  virtual HRESULT Reset(BOOL computeDigest) = 0;
  // Opens the target file anew for a body of totalLength bytes.
  virtual HRESULT Begin(DWORD totalLength) = 0;
  virtual HRESULT Seek(DWORD offset) = 0;
  virtual HRESULT Write(const BYTE* bytes, DWORD count) = 0;
  virtual HRESULT End() = 0;
  // 32 lower-case hex digits of everything written since Reset;
  // E_FAIL when the digest is off.
  virtual HRESULT GetDigest(std::wstring* digest) = 0;
  virtual ~IZrUpdWebFile() = default;
};
