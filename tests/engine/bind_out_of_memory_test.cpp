// Binding the decompressor when memory runs out: the policy object's and the
// utility download's binding must come back as a result code, never as an
// exception into the host.
//
// This test program replaces the global allocation functions so that a test
// can make every allocation of its own thread fail for a stretch of code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "engine/pack_decoder.h"
#include "tests/support/hresult_assert.h"

namespace {
thread_local bool g_allocationsFail = false;
}  // namespace

void* operator new(std::size_t size) {
  if (g_allocationsFail) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

TEST(BindDecompressorOutOfMemory, ReportsEOutOfMemory) {
  ASSERT_HR(S_OK, ReleaseDecompressor());
  HRESULT hr = S_OK;
  g_allocationsFail = true;
  try {
    hr = BindDecompressor();
  } catch (...) {
    hr = S_FALSE;  // escaped: recorded after the allocations work again
  }
  g_allocationsFail = false;
  EXPECT_HR(E_OUTOFMEMORY, hr);
  EXPECT_HR(S_OK, BindDecompressor());
}

}  // namespace
