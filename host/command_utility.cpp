// orbil-host eval EXPRESSION and orbil-host download URL PATH: the utility
// object's two operations, on the host's own thread.

#include "host/commands.h"
#include "host/exit_code.h"
#include "host/message_printer.h"
#include "host/result_text.h"
#include "host/rollout_probe.h"

namespace host {
namespace {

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
  const int holds = utility->EvaluateCondition(arguments.expression.c_str());
  output.Line(arguments.expression + L" => " + (holds ? L"true (1)" : L"false (0)"));
  for (const RolloutCallText& call : RolloutCallsOf(arguments.expression)) {
    output.Line(RolloutLine(*utility.get(), call));
  }
  return kExitDone;
}

int RunDownloadCommand(const Arguments& arguments, Component& component, Output& output) {
  Ref<IUpdUtility> utility;
  if (!CreateUtility(component, output, utility)) return kExitFailed;
  DownloadPrinter progress(output, arguments.verbose, arguments.url);
  const HRESULT result = utility->UtilityDownload(arguments.url.c_str(), arguments.path.c_str(), arguments.pack ? 1 : 0,
                                                  arguments.md5.empty() ? nullptr : arguments.md5.c_str(), &progress);
  if (result == ORBIL_E_CANCELLED) {
    output.Line(L"download cancelled");
    return kExitCancelled;
  }
  if (FAILED(result)) {
    output.Line(L"download failed: " + DescribeResult(result));
    return kExitFailed;
  }
  std::wstring done = L"saved " + arguments.path;
  if (arguments.pack) done += L" (decoded from the pack)";
  if (!arguments.md5.empty()) done += L", MD5 " + arguments.md5 + L" matches";
  output.Line(done);
  return kExitDone;
}

}  // namespace host
