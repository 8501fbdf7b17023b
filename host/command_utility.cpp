// orbil-host eval EXPRESSION and orbil-host download URL PATH: the utility
// object's two operations, on the host's own thread.

#include <cwchar>

#include "host/commands.h"
#include "host/exit_code.h"
#include "host/json_text.h"
#include "host/message_printer.h"
#include "host/policy_printer.h"
#include "host/result_text.h"
#include "host/rollout_probe.h"

namespace host {
namespace {

// Reports its own failure, so a caller only has to return the exit code.
bool CreateUtility(Component& component, Output& output, Ref<IUpdUtility>& utility) {
  const HRESULT created = component.Factory()(IID_IUpdUtility, utility.put());
  if (SUCCEEDED(created)) return true;
  output.Error(L"orbil-host: CreateObject failed: " + DescribeResult(created));
  return false;
}

}  // namespace

int RunEvalCommand(const Arguments& arguments, Component& component, Output& output) {
  Ref<IUpdUtility> utility;
  if (!CreateUtility(component, output, utility)) return kExitFailed;
  Ref<IUpdUtility2> detailed;
  // The second interface adds the numeric value and the place of an error; without it the command
  // still works with less detail.
  if (FAILED(utility->QueryInterface(IID_IUpdUtility2, detailed.put()))) {
    // A component without the second interface tells only true or false.
    const int holds = utility->EvaluateCondition(arguments.expression.c_str());
    output.Line(arguments.expression + L" => " + (holds ? L"true (1)" : L"false (0)"));
  } else {
    double value = 0.0;
    wchar_t message[512] = {};
    DWORD column = 0;
    const HRESULT evaluated =
        detailed->EvaluateConditionText(arguments.expression.c_str(), &value, message, 512, &column);
    // Tested before the general failure because a malformed expression counts as bad usage, exit
    // code 2, while other failures give 1. message and column are used only here.
    if (evaluated == ORBIL_E_CONDITION_INVALID) {
      output.Error(L"orbil-host: eval " + arguments.expression + L": column " + std::to_wstring(column) + L": " +
                   message);
      return kExitUsage;
    }
    if (FAILED(evaluated)) {
      output.Error(L"orbil-host: eval: " + DescribeResult(evaluated));
      return kExitFailed;
    }
    wchar_t number[40] = {};
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3. The longest
    // result, with sign and exponent, fits easily in 40 characters.
    std::swprintf(number, 40, L"%.15g", value);
    // Values within 0.0001 of zero count as false, so 0.00005 prints as "false (5e-05)".
    const bool holds = value > 0.0001 || value < -0.0001;
    output.Line(arguments.expression + L" => " + (holds ? L"true (" : L"false (") + number + L")");
  }
  const std::vector<RolloutCallText> rollouts = RolloutCallsOf(arguments.expression);
  // The ring is looked up only when the expression yielded rollout calls; otherwise the loop below
  // has nothing to print.
  const std::wstring ring = rollouts.empty() ? std::wstring() : FollowedPolicy(component, L"RolloutRing");
  for (const RolloutCallText& call : rollouts) output.Line(RolloutLine(*utility.get(), call, ring));
  // A condition that is false also ends here: the exit code tells that the evaluation worked, not
  // what it gave.
  return kExitDone;
}

int RunDownloadCommand(const Arguments& arguments, Component& component, Output& output) {
  Ref<IUpdUtility> utility;
  if (!CreateUtility(component, output, utility)) return kExitFailed;
  DownloadPrinter progress(output, arguments.verbose, arguments.url, arguments.json);
  // A missing digest is passed as null rather than as an empty string. progress is on the stack
  // and serves this one call.
  const HRESULT result = utility->UtilityDownload(arguments.url.c_str(), arguments.path.c_str(), arguments.pack ? 1 : 0,
                                                  arguments.md5.empty() ? nullptr : arguments.md5.c_str(), &progress);
  // Cancellation is tested before FAILED so that it gets its own word; the text output and the
  // exit code below keep the same order.
  const wchar_t* outcome = result == ORBIL_E_CANCELLED ? L"cancelled" : (FAILED(result) ? L"failed" : L"saved");
  if (arguments.json) {
    JsonObject json;
    json.Text(L"event", L"download")
        .Text(L"result", outcome)
        .Text(L"url", arguments.url)
        .Text(L"path", arguments.path)
        .Bool(L"pack", arguments.pack)
        .TextOrNull(L"md5", arguments.md5);
    if (FAILED(result)) {
      json.Text(L"code", HexCode(result)).Text(L"meaning", ResultMeaning(result));
    } else {
      // Written as null on success so that the object has the same keys whatever the outcome.
      json.Null(L"code").Null(L"meaning");
    }
    output.Line(json.Line());
  } else if (result == ORBIL_E_CANCELLED) {
    output.Line(L"download cancelled");
  } else if (FAILED(result)) {
    output.Line(L"download failed: " + DescribeResult(result) + L"; nothing of it was kept");
  } else {
    std::wstring done = L"saved " + arguments.path;
    if (arguments.pack) done += L" (decoded from the pack)";
    // The host compares nothing itself: the digest went into UtilityDownload, and this branch is
    // reached only when that call succeeded.
    if (!arguments.md5.empty()) done += L", MD5 " + arguments.md5 + L" matches";
    output.Line(done);
  }
  // Shared by both output forms, so --json does not change the exit code.
  if (result == ORBIL_E_CANCELLED) return kExitCancelled;
  return FAILED(result) ? kExitFailed : kExitDone;
}

}  // namespace host
