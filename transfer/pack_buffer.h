#pragma once
// The sink of a pack download: the body held in memory as it comes, so that
// it is decoded from the bytes that came (never read back from a file that
// others might have changed meanwhile) and nothing of it lies on disk
// where it could pass for a whole pack. What an earlier answer brought
// stays held from one try to the next: a request that continues the body
// (a 206) seeks to its end and appends, one that sends it anew seeks to 0.

#include <windows.h>

#include <cstdint>
#include <string>

#include "transfer/pack_inflate.h"
#include "transfer/web_file_sink.h"

namespace transfer {

class PackBuffer final : public IZrUpdWebFile {
 public:
  // limit: the most bytes the pack may have; name: the pack's file name
  // for the log line of one announced larger.
  PackBuffer(std::uint64_t limit, std::wstring name) : limit_(limit), name_(std::move(name)) {}
  PackBuffer(const PackBuffer&) = delete;
  PackBuffer& operator=(const PackBuffer&) = delete;

  // Keeps what is held: the next answer may continue it.
  HRESULT Reset(BOOL) override { return S_OK; }
  // Room for a body of totalLength bytes, the bytes held kept. One larger
  // than the limit is refused before any memory is taken
  // (ERROR_FILE_TOO_LARGE); E_OUTOFMEMORY when the room cannot be had.
  HRESULT Begin(DWORD totalLength) override;
  // Keeps the first offset bytes and drops the rest; an offset past what
  // is held fails.
  HRESULT Seek(DWORD offset) override;
  // Appends; bytes beyond the length begun with fail.
  HRESULT Write(const BYTE* bytes, DWORD count) override;
  HRESULT End() override { return S_OK; }
  HRESULT GetDigest(std::wstring*) override { return E_FAIL; }

  // Takes bytes as held, as if an earlier answer of total bytes had brought
  // them; false when they do not fit the limit or memory.
  bool Hold(const std::string& bytes, DWORD total);
  void Drop();

  const unsigned char* Data() const { return bytes_.get(); }
  DWORD Held() const { return held_; }
  DWORD Total() const { return total_; }
  std::string Copy() const { return std::string(reinterpret_cast<const char*>(bytes_.get()), held_); }

 private:
  bool Room(DWORD total);

  const std::uint64_t limit_;
  const std::wstring name_;
  packinflate::Buffer bytes_;
  DWORD capacity_ = 0;
  DWORD total_ = 0;
  DWORD held_ = 0;
};

}  // namespace transfer
