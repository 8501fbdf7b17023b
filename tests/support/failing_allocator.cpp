/*
 * Replaces the global operator new and delete with malloc and free plus test switches. The limits
 * on allocation are per thread, so a test starves only itself; the watched block is shared, so a
 * free on a worker thread is seen too.
 */
#include "tests/support/failing_allocator.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool g_allocationsFail = false;
// The largest size_t, which no request can exceed: no limit.
thread_local std::size_t g_largestAllowed = static_cast<std::size_t>(-1);
std::atomic<const void*> g_watchedBlock{nullptr};
std::atomic<bool> g_watchedFreed{false};

void Free(void* block) noexcept {
  if (block != nullptr && block == g_watchedBlock.load()) g_watchedFreed.store(true);
  std::free(block);
}
}  // namespace

// Linked into a test program only when it uses AllocationsFail, which lives
// in this same object file.
void* operator new(std::size_t size) {
  if (g_allocationsFail || size > g_largestAllowed) throw std::bad_alloc();
  // malloc(0) may return null, which would look like a failure here, so an empty request takes one
  // byte.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }

namespace testsupport {

AllocationsFail::AllocationsFail() { g_allocationsFail = true; }
AllocationsFail::~AllocationsFail() { g_allocationsFail = false; }

AllocationsAbove::AllocationsAbove(std::size_t bytes) { g_largestAllowed = bytes; }
AllocationsAbove::~AllocationsAbove() { g_largestAllowed = static_cast<std::size_t>(-1); }

FreeWatch::FreeWatch(const void* block) {
  // Cleared before the new address is set; the other way round could wipe out a free that came in
  // between.
  g_watchedFreed.store(false);
  g_watchedBlock.store(block);
}
FreeWatch::~FreeWatch() { g_watchedBlock.store(nullptr); }

bool FreeWatch::Freed() const { return g_watchedFreed.load(); }

bool FreeWatch::WaitFreed(unsigned milliseconds) const {
  for (unsigned waited = 0; !Freed() && waited < milliseconds; waited += 5) ::Sleep(5);
  return Freed();
}

}  // namespace testsupport
