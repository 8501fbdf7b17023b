// Binding the decompressor when memory runs out: the policy object's and the
// utility download's binding must come back as a result code, never as an
// exception into the host.
//
// testsupport::AllocationsFail makes every allocation of the test's own
// thread fail for a stretch of code.

#include <gtest/gtest.h>

#include "tests/support/failing_allocator.h"
#include "tests/support/hresult_assert.h"
#include "transfer/pack_decoder.h"

namespace {

TEST(BindDecompressorOutOfMemory, ReportsEOutOfMemory) {
  ASSERT_HR(S_OK, ReleaseDecompressor());
  HRESULT hr = S_OK;
  {
    testsupport::AllocationsFail fail;
    try {
      hr = BindDecompressor();
    } catch (...) {
      hr = S_FALSE;  // escaped: recorded after the allocations work again
    }
  }
  EXPECT_HR(E_OUTOFMEMORY, hr);
  EXPECT_HR(S_OK, BindDecompressor());
}

}  // namespace
