#pragma once
// Where each scheduled check fetches its pack: the update server's base URL
// (the machine's policy may name a mirror instead) and the check's fixed
// path, or the partner library's own URL for it, with the partner channel
// and the product version in the query.

#include <string>

#include "core/upd_thread_owner.h"
#include "product/machine_policies.h"

// The base URL the checks use: the policy's UpdateBaseUrl, else the build's.
std::wstring BaseUrlInForce(const policy::MachinePolicies& policies);

// The pack URL without the query: the partner library's answer for the
// check's override id (25 message, 27 quick, 26 slow) when it gives one,
// else the base URL in force followed by "/orbil/msg.pack",
// "/orbil/quick.pack" or "/orbil/slow.pack".
std::wstring PackUrl(UpdCheck check, const policy::MachinePolicies& policies);

// True when the partner library gives the check a URL of its own, which
// wins over any base URL.
bool PartnerOverridesPackUrl(UpdCheck check);

// "?pid=<current channel>&ver=<product version>&oem=<original channel>",
// the values inserted as they are. Raises std::bad_alloc when the channel
// values cannot be had for want of memory.
std::wstring CheckQuery();

// PackUrl(check, policies) followed by CheckQuery().
std::wstring CheckUrl(UpdCheck check, const policy::MachinePolicies& policies);

// "message.ini", "quick.ini" or "slow.ini": the name the pack is decoded to.
const wchar_t* ManifestName(UpdCheck check);
