/*
 * Maps each check to one row of constants and composes its request address from that row. PackOf
 * picks the row, PackUrl prefers the partner library's answer over base URL plus path, and
 * CheckUrl appends the query to whichever came out. The base URL is worked out only when the
 * partner library gives none.
 */
#include "core/check_urls.h"

#include <windows.h>

#include <new>

#include "core/product_version.h"
#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "product/install_stc.h"
#include "product/partner_library.h"

namespace {

struct CheckPack {
  const wchar_t* path;
  DWORD overrideId;
  const wchar_t* manifestName;
};

const CheckPack& PackOf(UpdCheck check) {
  // Static, so the reference returned stays good after the call.
  static const CheckPack kMessage = {L"/orbil/msg.pack", partner::kMessagePackUrlId, L"message.ini"};
  static const CheckPack kQuick = {L"/orbil/quick.pack", partner::kQuickPackUrlId, L"quick.ini"};
  static const CheckPack kSlow = {L"/orbil/slow.pack", partner::kSlowPackUrlId, L"slow.ini"};
  switch (check) {
    case UpdCheck::Message:
      return kMessage;
    case UpdCheck::Quick:
      return kQuick;
    case UpdCheck::Slow:
      break;
  }
  // Slow leaves the switch to land here, as would a value outside the enum, so every path returns
  // a row.
  return kSlow;
}

}  // namespace

std::wstring BaseUrlInForce(const policy::MachinePolicies& policies) {
  return policies.updateBaseUrl ? *policies.updateBaseUrl : settings::UpdateBaseUrl();
}

std::wstring PackUrl(UpdCheck check, const policy::MachinePolicies& policies) {
  const CheckPack& pack = PackOf(check);
  std::wstring partnerUrl;
  if (partner::PartnerPackUrl(pack.overrideId, &partnerUrl)) return partnerUrl;
  return BaseUrlInForce(policies) + pack.path;
}

bool PartnerOverridesPackUrl(UpdCheck check) {
  std::wstring partnerUrl;
  return partner::PartnerPackUrl(PackOf(check).overrideId, &partnerUrl);
}

std::wstring CheckQuery() {
  const CInstallStc* channel = GetInstallStc();
  // Tested before the first use below; the exception leaves through CheckUrl to its caller.
  if (channel == nullptr) throw std::bad_alloc();
  return text::Format(L"?pid=%s&ver=%s&oem=%s", channel->CurrentChannel().c_str(), ProductVersion().c_str(),
                      channel->OriginalChannel().c_str());
}

std::wstring CheckUrl(UpdCheck check, const policy::MachinePolicies& policies) {
  return PackUrl(check, policies) + CheckQuery();
}

const wchar_t* ManifestName(UpdCheck check) { return PackOf(check).manifestName; }
