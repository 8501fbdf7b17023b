// orbil-host update URL [NAME]: one update run on the host's own thread.

#include "host/commands.h"
#include "host/ctrl_c.h"
#include "host/json_text.h"
#include "host/message_printer.h"
#include "host/result_text.h"
#include "host/update_printer.h"

namespace host {

int RunUpdateCommand(const Arguments& arguments, Component& component, Output& output) {
  Ref<IFreshet2> policy;
  const HRESULT created = component.Factory()(IID_IFreshet2, policy.put());
  if (FAILED(created)) {
    output.Error(L"orbil-host: CreateObject failed: " + DescribeResult(created));
    return kExitFailed;
  }
  UpdatePrinter updates(output, arguments.verbose, arguments.json);
  MessagePrinter messages(output, arguments.verbose, arguments.json);  // the notices of the run's actions
  policy->SetCallbacks(&updates, &messages);
  // A component that tells run details gives the bytes of the file in
  // flight and both serials of a refused release.
  Ref<IFreshet3> details;
  if (SUCCEEDED(policy->QueryInterface(IID_IFreshet3, details.put()))) details->SetRunDetailSink(&updates);
  policy->BindDecompressor();
  output.Line(arguments.json ? JsonObject()
                                   .Text(L"event", L"update")
                                   .Text(L"url", arguments.url)
                                   .Text(L"manifest", arguments.manifestName)
                                   .Line()
                             : L"update from " + arguments.url + L" (manifest " + arguments.manifestName + L")");
  // Ctrl+C also tells the policy object to stop, which ends a download in
  // progress at once instead of at the next status report.
  SetStopAction([](void* object) { static_cast<IFreshet2*>(object)->Stop(); }, policy.get());
  const HRESULT result = policy->UpdateFromManifest(arguments.url.c_str(), arguments.manifestName.c_str(), 0);
  SetStopAction(nullptr, nullptr);
  if (arguments.verbose && !arguments.json) output.Line(L"UpdateFromManifest: " + HexCode(result));
  const int code = updates.Conclude(result);
  if (details.get() != nullptr) details->SetRunDetailSink(nullptr);
  policy->SetCallbacks(nullptr, nullptr);
  policy->ReleaseDecompressor();
  return code;
}

}  // namespace host
