#include <optional>

#include "foundation/base/text.h"
#include "foundation/files/log_file.h"
#include "manifest/condition_function_list.h"
#include "manifest/rollout_bucket.h"
#include "manifest/walk_observer.h"
#include "product/machine_number.h"
#include "product/machine_policies.h"

namespace condition {

bool FunctionRollout(const std::vector<std::wstring>& arguments, double* result) {
  *result = 0.0;  // the dispatcher has checked that there are two arguments
  std::uint32_t hundredths = 0;
  if (!rollout::ParsePercent(arguments[0], &hundredths)) return false;
  const std::wstring& salt = arguments[1];
  const std::string saltBytes = text::ToNarrow(salt, text::kUtf8);

  manifest::WalkObserver* observer = manifest::CurrentWalkObserver();
  manifest::RolloutReport report;
  report.salt = salt;
  report.hundredths = hundredths;
  // An administrator's ring puts the machine early or late in every
  // rollout, whatever its bucket.
  std::uint32_t ring = 0;
  if (const std::optional<bool> byRing = policy::RolloutRingInForceDecides(hundredths, &ring)) {
    report.byRing = true;
    report.ring = ring;
    report.inside = *byRing;
    GetLog()->WriteLog(L"Rollout: RolloutRing %u, first %s%%: %s", report.ring,
                       rollout::FormatPercent(hundredths).c_str(), report.inside ? L"inside" : L"outside");
    *result = report.inside ? 1.0 : 0.0;
    if (observer != nullptr) observer->OnRollout(report);
    return true;
  }
  machine_number::Number number{};
  // A watched walk is a dry run: it looks at the machine number, but does
  // not make one.
  report.numbered = observer != nullptr ? machine_number::Peek(&number) : machine_number::Get(&number);
  if (report.numbered) {
    report.bucket = rollout::BucketOf(number, saltBytes);
    report.inside = rollout::Inside(report.bucket, hundredths);
    GetLog()->WriteLog(L"Rollout: bucket %u of %u for salt %s, first %s%%: %s", report.bucket, rollout::kBuckets,
                       salt.c_str(), rollout::FormatPercent(hundredths).c_str(),
                       report.inside ? L"inside" : L"outside");
  }
  *result = report.inside ? 1.0 : 0.0;
  if (observer != nullptr) observer->OnRollout(report);
  return true;
}

}  // namespace condition
