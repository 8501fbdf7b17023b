/*
 * Asks the component for its policy report and has it call a collecting sink, whose contents are
 * then either printed in full or searched for one followed value. Each call creates its own report
 * and sink, so nothing carries over.
 */
#include "host/policy_printer.h"

#include <string>
#include <vector>

#include "host/result_text.h"

namespace host {
namespace {

class CollectedPolicies final : public IOrbilPolicySink {
 public:
  void __stdcall OnPolicy(const wchar_t* name, const wchar_t* value, const wchar_t* effect, DWORD followed) override {
    lines.push_back(L"  " + Text(name) + L" = " + Text(value) + L": " + Text(effect));
    // The name must match exactly, including case, and a later followed match replaces an earlier
    // one.
    if (followed != 0 && Text(name) == wanted) found = Text(value);
  }

  std::vector<std::wstring> lines;
  std::wstring wanted;
  std::wstring found;

 private:
  static std::wstring Text(const wchar_t* text) { return text != nullptr ? text : L""; }
};

}  // namespace

void PrintPolicies(Component& component, Output& output) {
  Ref<IOrbilPolicyReport> report;
  HRESULT hr = component.Factory()(IID_IOrbilPolicyReport, report.put());
  CollectedPolicies policies;
  if (SUCCEEDED(hr)) hr = report->ReportPolicies(&policies);
  // The sink has only collected so far, so a failure prints this one line and no partial list.
  if (FAILED(hr)) {
    output.Line(L"policies in force on this machine: not reported by this component (" + DescribeResult(hr) + L")");
    return;
  }
  if (policies.lines.empty()) {
    output.Line(L"policies in force on this machine: none");
    return;
  }
  output.Line(L"policies in force on this machine:");
  for (const std::wstring& line : policies.lines) output.Line(line);
}

std::wstring FollowedPolicy(Component& component, const wchar_t* name) {
  Ref<IOrbilPolicyReport> report;
  CollectedPolicies policies;
  policies.wanted = name;
  // The || stops at a failed creation, so report is used only once it holds an object.
  if (FAILED(component.Factory()(IID_IOrbilPolicyReport, report.put())) || FAILED(report->ReportPolicies(&policies))) {
    return std::wstring();
  }
  return policies.found;
}

}  // namespace host
