/*
 * Gathers a body in one memory block, where held_ is both the byte count and the append position.
 * Begin sizes the block, Seek sets where to continue, Write appends. Throughout, held_ <= total_
 * <= capacity_.
 */
#include "transfer/pack_buffer.h"

#include <cstring>

#include "foundation/base/result.h"
#include "foundation/files/log_file.h"

namespace transfer {

bool PackBuffer::Room(DWORD total) {
  if (total <= capacity_ && bytes_) return true;
  packinflate::Buffer room = packinflate::Allocate(total);
  if (!room) return false;
  // Fits: a held byte implies a block, so total exceeds capacity_ here.
  if (held_ != 0) std::memcpy(room.get(), bytes_.get(), held_);
  bytes_ = std::move(room);
  capacity_ = total;
  return true;
}

HRESULT PackBuffer::Begin(DWORD totalLength) {
  if (totalLength > limit_) {
    GetLog()->WriteLog(L"CZrUpdWebFile: %s would be %u bytes, more than the %I64u it may have", name_.c_str(),
                       totalLength, limit_);
    return result::FromWin32(ERROR_FILE_TOO_LARGE);
  }
  if (!Room(totalLength)) return E_OUTOFMEMORY;
  total_ = totalLength;
  // A shorter new body cuts what is held, keeping the subtraction in Write from wrapping.
  if (held_ > total_) held_ = total_;
  return S_OK;
}

HRESULT PackBuffer::Seek(DWORD offset) {
  if (offset > held_) return result::FromWin32(ERROR_SEEK);
  held_ = offset;
  return S_OK;
}

HRESULT PackBuffer::Write(const BYTE* bytes, DWORD count) {
  // With total_ 100 and held_ 60, 40 bytes fit and 41 fail, nothing copied.
  if (count > total_ - held_) return result::FromWin32(ERROR_HANDLE_DISK_FULL);
  std::memcpy(bytes_.get() + held_, bytes, count);
  held_ += count;
  return S_OK;
}

bool PackBuffer::Hold(const std::string& bytes, DWORD total) {
  // Emptied first, so Room copies no old bytes.
  Drop();
  if (total > limit_ || bytes.size() > total || !Room(total)) return false;
  std::memcpy(bytes_.get(), bytes.data(), bytes.size());
  held_ = static_cast<DWORD>(bytes.size());
  total_ = total;
  return true;
}

// The block stays allocated for reuse.
void PackBuffer::Drop() {
  held_ = 0;
  total_ = 0;
}

}  // namespace transfer
