#pragma once
// Test hooks in the global allocation functions: AllocationsFail makes every
// allocation of the calling thread fail while it lives, AllocationsAbove
// every one above a size; FreeWatch tells
// whether one block has been freed (on any thread). A test program that uses
// either gets the global allocation functions of
// tests/support/failing_allocator.cpp in place of the library's.

#include <cstddef>

namespace testsupport {

class AllocationsFail {
 public:
  AllocationsFail();
  ~AllocationsFail();
  AllocationsFail(const AllocationsFail&) = delete;
  AllocationsFail& operator=(const AllocationsFail&) = delete;
};

// Makes every allocation of the calling thread larger than bytes fail while
// it lives: a test that something streams can hold it to small blocks.
class AllocationsAbove {
 public:
  explicit AllocationsAbove(std::size_t bytes);
  ~AllocationsAbove();
  AllocationsAbove(const AllocationsAbove&) = delete;
  AllocationsAbove& operator=(const AllocationsAbove&) = delete;
};

// Watches one block: Freed() turns true once the block is given back. One
// watch at a time.
class FreeWatch {
 public:
  explicit FreeWatch(const void* block);
  ~FreeWatch();
  FreeWatch(const FreeWatch&) = delete;
  FreeWatch& operator=(const FreeWatch&) = delete;

  bool Freed() const;
  // Polls until the block is freed or the time is up; returns Freed().
  bool WaitFreed(unsigned milliseconds) const;
};

}  // namespace testsupport
