#pragma once
// A pack whose transfer broke off (or was stopped) after some bytes, kept
// between runs beside its target so that the next run asks only for the
// rest: the bytes as "<target>.pack.partial", and beside them
// "<target>.pack.partial.info", the URL they came from, the validator of
// the answer they came in, the whole pack's length and how many bytes are
// held. Neither name is one that a run takes for a pack or a file.
//
// Both lie in the work folder, which an elevated process keeps to itself;
// without elevation it is the user's temporary folder, which the user's
// other programs may write. So what is read back is read as hostile: the
// record must be exactly what this component writes, name the very URL
// being fetched, stay within the pack's limit and agree with the bytes
// beside it; anything else is removed and the pack fetched from its start.
// The bytes held are only ever a start: the whole pack is decoded and the
// file checked (size, CRC-32, SHA-256) as any other.

#include <windows.h>

#include <cstdint>
#include <string>

#include "transfer/http_request.h"
#include "transfer/pack_buffer.h"

namespace transfer {

std::wstring PartialPackPath(const std::wstring& target);
std::wstring PartialRecordPath(const std::wstring& target);

// Takes the partial pack of target into pack when its record is sound and
// names url; *range is then what to ask for next. False, with both files
// removed, when there is none to take. (The files are left there while the
// pack is fetched: should the process end meanwhile, the next run takes
// them again.)
bool TakePartialPack(const std::wstring& target, const std::wstring& url, PackBuffer* pack, RangeRequest* range);

// Keeps what pack holds as target's partial pack, from url with the
// answer's validator; removes both files instead when it cannot be kept
// whole (no validator, nothing held, a URL or validator that cannot be
// written, a write that fails).
void KeepPartialPack(const std::wstring& target, const std::wstring& url, const PackBuffer& pack,
                     const std::wstring& validator);

void RemovePartialPack(const std::wstring& target);

}  // namespace transfer
