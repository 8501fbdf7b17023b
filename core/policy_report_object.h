#pragma once
// The policy report object the host gets from CreateObject: the machine's
// policies read at the moment it asks, and what each changes, handed to the
// host's sink on its own thread.

#include <windows.h>

#include "orbilupd.h"

class CPolicyReport : public IOrbilPolicyReport {
 public:
  using PrimaryInterface = IOrbilPolicyReport;
  static const IID& OwnIid() { return IID_IOrbilPolicyReport; }

  CPolicyReport() = default;
  CPolicyReport(const CPolicyReport&) = delete;
  CPolicyReport& operator=(const CPolicyReport&) = delete;

  HRESULT __stdcall ReportPolicies(IOrbilPolicySink* sink) override;

 protected:
  // Only the wrapper's last Release destroys the object.
  ~CPolicyReport() = default;
};
