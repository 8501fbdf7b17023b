/*
 * Converts a file entry into the flat record handed to the host and builds the JSON notification
 * text that such an entry can carry.
 */
#include "manifest/file_entry.h"

#include <memory>

#include "foundation/formats/json_document.h"
#include "foundation/formats/json_value.h"

namespace manifest {

OrbilFileEntry ToOrbilFileEntry(const FileEntry& entry) {
  OrbilFileEntry record = {};
  record.kind = entry.kind;
  record.size = entry.size;
  record.registryFlag = entry.registryFlag;
  record.forceFlag = entry.forceFlag;
  // From here on the record borrows the entry's string buffers. Passing a temporary entry, or
  // assigning to one of its strings later, leaves these pointers dangling.
  record.url = entry.url.c_str();
  record.fileName = entry.fileName.c_str();
  record.targetName = entry.targetName.c_str();
  record.path = entry.path.c_str();
  record.crc = entry.crc.c_str();
  record.version = entry.version.c_str();
  record.group = entry.group.c_str();
  record.notify = entry.notify.c_str();
  return record;
}

std::wstring MakeNotifyRecord(const std::wstring& title, const std::wstring& hint, const std::wstring& detailUrl) {
  auto record = std::make_unique<ZrJson::ValueObject>();
  record->Set(L"strTitle", std::make_unique<ZrJson::ValueString>(title));
  record->Set(L"strHint", std::make_unique<ZrJson::ValueString>(hint));
  record->Set(L"strDetailUrl", std::make_unique<ZrJson::ValueString>(detailUrl));
  ZrJson::Document document;
  // The document takes over the record here, so all members have to be set before this line.
  document.SetRoot(std::move(record));
  return document.ToText();
}

}  // namespace manifest
