#include "tests/support/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool g_allocationsFail = false;
}  // namespace

// Linked into a test program only when it uses AllocationsFail, which lives
// in this same object file.
void* operator new(std::size_t size) {
  if (g_allocationsFail) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace testsupport {

AllocationsFail::AllocationsFail() { g_allocationsFail = true; }
AllocationsFail::~AllocationsFail() { g_allocationsFail = false; }

}  // namespace testsupport
