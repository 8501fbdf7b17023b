#pragma once
// Where each scheduled check fetches its pack: the update server's base URL
// and the check's fixed path, or the partner library's own URL for it, with
// the partner channel and the product version in the query.

#include <string>

#include "core/upd_thread_owner.h"

// The pack URL without the query: the partner library's answer for the
// check's override id (25 message, 27 quick, 26 slow) when it gives one,
// else the base URL followed by "/orbil/msg.pack", "/orbil/quick.pack" or
// "/orbil/slow.pack".
std::wstring PackUrl(UpdCheck check);

// "?pid=<current channel>&ver=<product version>&oem=<original channel>",
// the values inserted as they are. Raises std::bad_alloc when the channel
// values cannot be had for want of memory.
std::wstring CheckQuery();

// PackUrl(check) followed by CheckQuery().
std::wstring CheckUrl(UpdCheck check);

// "message.ini", "quick.ini" or "slow.ini": the name the pack is decoded to.
const wchar_t* ManifestName(UpdCheck check);
