#pragma once
// Progress of one transfer, called by the HTTP request after every chunk on
// the downloading thread.

#include <windows.h>

class IZrDownloadCallback {
 public:
  // Answer 0 to cancel the transfer, non-zero to go on.
  virtual int OnProgress(DWORD totalLength, DWORD bytesSoFar) = 0;

 protected:
  ~IZrDownloadCallback() = default;
};
