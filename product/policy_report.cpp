/*
 * Puts a machine's policies into sentences for a reader. DescribePolicies takes the values in the
 * order of the PolicyValue enumeration, adds an entry for one that is set, worded by its effect
 * helper, and follows it with the ignored entries of the same value; ReportLines then turns the
 * entries into text. The helpers for the base URL and the quick period dereference their policy
 * unchecked, so DescribePolicies tests it first.
 */
#include "product/policy_report.h"

#include "foundation/base/settings.h"
#include "foundation/base/text.h"
#include "foundation/formats/url_authority.h"
#include "product/partner_library.h"

namespace policy {
namespace {

// The separator is added only once there is text before it, so {"message", "slow"} with " and "
// gives "message and slow", and an empty list gives an empty string.
std::wstring Joined(const std::vector<std::wstring>& items, const wchar_t* separator) {
  std::wstring joined;
  for (const std::wstring& item : items) joined += (joined.empty() ? L"" : separator) + item;
  return joined;
}

std::wstring BaseUrlEffect(const MachinePolicies& policies) {
  const std::wstring& url = *policies.updateBaseUrl;
  std::wstring effect = L"the message, quick and slow checks fetch their packs from " + url + L" instead of " +
                        settings::UpdateBaseUrl();
  // The partner library is asked for each check because its URL replaces the whole default, base
  // URL included. An empty answer counts as none, so that check is not listed.
  std::vector<std::wstring> partnerChecks;
  const std::pair<DWORD, const wchar_t*> checks[] = {{partner::kMessagePackUrlId, L"message"},
                                                      {partner::kQuickPackUrlId, L"quick"},
                                                      {partner::kSlowPackUrlId, L"slow"}};
  for (const auto& check : checks) {
    std::wstring partnerUrl;
    if (partner::PartnerPackUrl(check.first, &partnerUrl)) partnerChecks.push_back(check.second);
  }
  if (!partnerChecks.empty()) {
    effect += L"; the partner library's own URL still wins for the " + Joined(partnerChecks, L" and ") +
              (partnerChecks.size() == 1 ? L" check" : L" checks");
  }
  // The policy's suffixes add to the built-in ones, so the host is tested against both; with the
  // built-in list alone, a mirror admitted by AcceptedDomains would be reported as refused.
  std::vector<std::wstring> accepted = settings::AcceptedDomains();
  accepted.insert(accepted.end(), policies.acceptedDomains.begin(), policies.acceptedDomains.end());
  url_authority::WrittenServer server;
  if (url_authority::ReadWrittenServer(url, &server) && !url_authority::HostIsAccepted(server.host, accepted)) {
    effect += L"; but its host " + server.host +
              L" is under no accepted domain, so every check is refused before it connects (AcceptedDomains adds one)";
  }
  return effect;
}

std::wstring QuickPeriodEffect(const MachinePolicies& policies) {
  std::wstring effect = L"the quick check, and the virus library with it, comes round every " +
                        std::to_wstring(*policies.quickCheckMinutes) + L" minutes instead of every " +
                        std::to_wstring(kLeastQuickCheckMinutes);
  if (policies.ScheduledChecksOff()) effect += L"; while ScheduledUpdates is 0 only the virus library keeps to it";
  return effect;
}

// The two ends get their own words. A ring between them is the least rollout percentage that takes
// the machine in: 30 is inside a 30% or 50% rollout and outside a 20% one.
std::wstring RingEffect(std::uint32_t ring) {
  if (ring == 0) return L"this machine counts as inside every rollout, whatever its own bucket (the early ring)";
  if (ring == kHighestRolloutRing) {
    return L"this machine counts as inside a rollout only once it reaches 100% (the late ring)";
  }
  return L"this machine counts as inside every rollout of at least " + std::to_wstring(ring) +
         L"%, and outside the others, whatever its own bucket";
}

// Only the hour decides, the minutes are just printed: with 19-7, 6:59 still replaces at once and
// 7:00 waits for the restart.
std::wstring HoursEffect(const HourWindow& window, const SYSTEMTIME& localNow) {
  const std::wstring now =
      text::Format(L"%d:%02d", static_cast<int>(localNow.wHour), static_cast<int>(localNow.wMinute));
  return text::Format(L"program sets are replaced at once only from %u:00 until %u:00 local time, else they wait for "
                      L"the next restart; now, at %s, a set would ",
                      window.start, window.end, now.c_str()) +
         (window.Contains(localNow.wHour) ? L"be replaced at once" : L"wait for the restart");
}

}  // namespace

std::vector<ReportEntry> DescribePolicies(const MachinePolicies& policies, const SYSTEMTIME& localNow) {
  std::vector<ReportEntry> entries;
  const auto add = [&entries](PolicyValue value, const std::wstring& shown, const std::wstring& effect,
                              bool followed) {
    entries.push_back(ReportEntry{NameOf(value), shown, effect, followed});
  };
  // Ignored values take their place in the order of the template.
  const auto addIgnored = [&](PolicyValue value) {
    // The whole list is searched for each value, so several refusals of one value come out
    // together, in the list's own order.
    for (const IgnoredPolicy& ignored : policies.ignored) {
      if (ignored.value != value) continue;
      // One refused suffix leaves the rest of its list standing, hence "refused" for it and
      // "ignored" for a value dropped whole.
      if (ignored.oneSuffix) {
        add(value, L"suffix \"" + ignored.shown + L"\"", L"refused: " + ignored.reason, false);
      } else {
        add(value, ignored.shown, L"ignored: " + ignored.reason, false);
      }
    }
  };

  if (policies.updateBaseUrl) add(kUpdateBaseUrl, *policies.updateBaseUrl, BaseUrlEffect(policies), true);
  addIgnored(kUpdateBaseUrl);
  if (!policies.acceptedDomains.empty()) {
    add(kAcceptedDomains, Joined(policies.acceptedDomains, L";"),
        L"hosts under " + Joined(policies.acceptedDomains, L", ") + L" are accepted besides the built-in " +
            Joined(settings::AcceptedDomains(), L", "),
        true);
  }
  addIgnored(kAcceptedDomains);
  if (policies.scheduledUpdates) {
    add(kScheduledUpdates, *policies.scheduledUpdates ? L"1" : L"0",
        *policies.scheduledUpdates ? L"the scheduled checks run as built"
                                   : L"no scheduled quick or slow check runs; checks the host forces, the message "
                                     L"check, the virus library and host-driven runs go on",
        true);
  }
  addIgnored(kScheduledUpdates);
  if (policies.quickCheckMinutes) {
    add(kQuickCheckMinutes, std::to_wstring(*policies.quickCheckMinutes), QuickPeriodEffect(policies), true);
  }
  addIgnored(kQuickCheckMinutes);
  // The rollout condition takes the ring through RolloutRingDecides.
  if (policies.rolloutRing) {
    add(kRolloutRing, std::to_wstring(*policies.rolloutRing), RingEffect(*policies.rolloutRing), true);
  }
  addIgnored(kRolloutRing);
  if (policies.programReplaceHours) {
    // Text() writes hours without leading zeros, so a window set as "07-19" is shown as "7-19".
    add(kProgramReplaceHours, policies.programReplaceHours->Text(),
        HoursEffect(*policies.programReplaceHours, localNow), true);
  }
  addIgnored(kProgramReplaceHours);
  return entries;
}

// The followed flag is not printed: in these lines an ignored value is told apart only by its
// effect, which begins with "ignored: " or "refused: ".
std::vector<std::wstring> ReportLines(const std::vector<ReportEntry>& entries) {
  if (entries.empty()) return {L"policies in force on this machine: none"};
  std::vector<std::wstring> lines = {L"policies in force on this machine:"};
  for (const ReportEntry& entry : entries) {
    lines.push_back(L"  " + entry.name + L" = " + entry.value + L": " + entry.effect);
  }
  return lines;
}

}  // namespace policy
