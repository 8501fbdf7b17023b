#include "transfer/partial_pack.h"

#include "foundation/base/handles.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/log_file.h"
#include "foundation/files/whole_file.h"
#include "transfer/resume_text.h"

namespace transfer {
namespace {

DWORD WriteAndFlush(const std::wstring& path, const unsigned char* bytes, DWORD size) {
  handles::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return ::GetLastError();
  DWORD written = 0;
  if (!::WriteFile(file.get(), bytes, size, &written, nullptr)) return ::GetLastError();
  if (written != size) return ERROR_DISK_FULL;
  // On the disk before the record that vouches for it.
  if (!::FlushFileBuffers(file.get())) return ::GetLastError();
  return ERROR_SUCCESS;
}

}  // namespace

std::wstring PartialPackPath(const std::wstring& target) { return target + L".pack.partial"; }
std::wstring PartialRecordPath(const std::wstring& target) { return target + L".pack.partial.info"; }

void RemovePartialPack(const std::wstring& target) {
  // The record first: bytes without it are never taken.
  ::DeleteFileW(PartialRecordPath(target).c_str());
  ::DeleteFileW(PartialPackPath(target).c_str());
}

bool TakePartialPack(const std::wstring& target, const std::wstring& url, PackBuffer* pack, RangeRequest* range) {
  // Most downloads have none: one look at the record tells. (Bytes
  // without a record, of a process that ended while it kept them, are
  // written over by the next that breaks off.)
  if (::GetFileAttributesW(PartialRecordPath(target).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  std::string text;
  PartialRecord record;
  std::string bytes;
  const bool found = SUCCEEDED(ReadWholeFile(PartialRecordPath(target), kMaxPartialRecordBytes, &text));
  bool taken = found && ParsePartialRecord(text, &record) && record.url == url &&
               SUCCEEDED(ReadWholeFile(PartialPackPath(target), record.held, &bytes)) &&
               bytes.size() == record.held && pack->Hold(bytes, record.total);
  if (!taken) {
    if (found) GetLog()->WriteLog(L"PartialPack: %s is not taken, fetched from its start", target.c_str());
    pack->Drop();
    RemovePartialPack(target);
    return false;
  }
  range->held = record.held;
  range->validator = record.validator;
  range->total = record.total;
  return true;
}

void KeepPartialPack(const std::wstring& target, const std::wstring& url, const PackBuffer& pack,
                     const std::wstring& validator) {
  PartialRecord record;
  record.url = url;
  record.validator = validator;
  record.total = pack.Total();
  record.held = pack.Held();
  std::string text;
  RemovePartialPack(target);
  if (!FormatPartialRecord(record, &text)) return;
  if (WriteAndFlush(PartialPackPath(target), pack.Data(), pack.Held()) != ERROR_SUCCESS ||
      atomic_file::ReplaceWithBytes(PartialRecordPath(target), text) != ERROR_SUCCESS) {
    RemovePartialPack(target);
  }
}

}  // namespace transfer
