// Running out of memory inside the component's entry and interface
// operations: the failure comes back as a result code (or the operation does
// nothing), and no exception reaches the host.
//
// testsupport::AllocationsFail makes every allocation of the test's own
// thread fail for a stretch of code.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "core/com_object.h"
#include "core/create_object.h"
#include "core/upd_policy.h"
#include "orbilupd.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/hresult_assert.h"
#include "transfer/proxy_settings.h"

namespace {

using testsupport::AllocationsFail;

void* const kUntouched = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234));

TEST(OutOfMemory, CreateObjectReportsEOutOfMemoryForEveryIdentifier) {
  for (const GUID* iid : {&IID_IFreshet2, &IID_IUpdUtility, &IID_IFreshet2Second}) {
    void* object = kUntouched;
    HRESULT hr = S_OK;
    {
      AllocationsFail fail;
      hr = CreateObject(*iid, &object);
    }
    EXPECT_HR(E_OUTOFMEMORY, hr);
    EXPECT_EQ(kUntouched, object);
  }
}

TEST(OutOfMemory, SetHostProxyKeepsTheFormerProxy) {
  VComObject<CUpdPolicy>* policy = new VComObject<CUpdPolicy>();
  policy->AddRef();
  const ProxySettings former = {1, 0, 1, L"former user", L"former secret", L"proxy.former.local", L"3128"};
  policy->SetHostProxy(&former);
  const ProxySettings next = {1, 0, 1, L"next user", L"next secret", L"proxy.next.local", L"8080"};
  {
    AllocationsFail fail;
    policy->SetHostProxy(&next);
  }
  const transfer::ProxySettings held = transfer::HostProxy();
  transfer::ResetHostProxyForTest();
  policy->Release();
  EXPECT_EQ(L"proxy.former.local", held.host);
  EXPECT_EQ(L"former user", held.user);
}

}  // namespace
