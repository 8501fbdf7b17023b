#pragma once
// A web file double that keeps the body in memory and records how the
// request drove it.

#include <windows.h>

#include <string>
#include <vector>

#include "transfer/web_file_sink.h"

namespace testsupport {

class RecordingSink : public IZrUpdWebFile {
 public:
  HRESULT beginResult = S_OK;
  HRESULT writeResult = S_OK;

  int beginCalls = 0;
  int endCalls = 0;
  DWORD beganWith = 0;
  std::vector<DWORD> seeks;
  std::string body;
  std::vector<DWORD> writeSizes;

  HRESULT Reset(BOOL) override { return S_OK; }
  HRESULT Begin(DWORD totalLength) override {
    ++beginCalls;
    beganWith = totalLength;
    body.clear();
    return beginResult;
  }
  HRESULT Seek(DWORD offset) override {
    seeks.push_back(offset);
    return S_OK;
  }
  HRESULT Write(const BYTE* bytes, DWORD count) override {
    writeSizes.push_back(count);
    if (FAILED(writeResult)) return writeResult;
    body.append(reinterpret_cast<const char*>(bytes), count);
    return S_OK;
  }
  HRESULT End() override {
    ++endCalls;
    return S_OK;
  }
  HRESULT GetDigest(std::wstring*) override { return E_NOTIMPL; }
};

}  // namespace testsupport
