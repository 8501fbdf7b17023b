#pragma once
// Makes every allocation of the calling thread fail while an AllocationsFail
// lives. A test program that uses it gets the global allocation functions of
// tests/support/failing_allocator.cpp in place of the library's.

namespace testsupport {

class AllocationsFail {
 public:
  AllocationsFail();
  ~AllocationsFail();
  AllocationsFail(const AllocationsFail&) = delete;
  AllocationsFail& operator=(const AllocationsFail&) = delete;
};

}  // namespace testsupport
