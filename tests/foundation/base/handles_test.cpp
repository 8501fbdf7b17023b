/*
 * Checks the owning wrappers by watching the raw resource as well as the wrapper: real events are
 * waited on through their handles, and a counter records each Release. The event tests cover
 * closing and moving, and the file test covers a failed open. The last test takes one object
 * through moves, reset, put and release, comparing the count along the way.
 */
#include "foundation/base/handles.h"

#include <gtest/gtest.h>

namespace {

TEST(UniqueHandle, ClosesOnResetAndKeepsLastError) {
  HANDLE raw = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, raw);
  handles::UniqueHandle event(raw);
  ::SetLastError(1234);
  // Closing must leave the thread's last error at the marker 1234, so that callers can let a
  // handle go before they read why an earlier call failed.
  event.reset();
  EXPECT_EQ(1234u, ::GetLastError());
  EXPECT_FALSE(event.valid());
  // The handle really is closed.
  EXPECT_EQ(WAIT_FAILED, ::WaitForSingleObject(raw, 0));
}

TEST(UniqueHandle, MoveTransfersOwnership) {
  // Created signalled and manual-reset, so the zero-time wait below succeeds at once if the handle
  // is still open after the move.
  handles::UniqueHandle a(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
  const HANDLE raw = a.get();
  handles::UniqueHandle b(std::move(a));
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(raw, b.get());
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(b.get(), 0));
}

TEST(UniqueFile, InvalidHandleValueIsEmpty) {
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value this
  // wrapper must treat as empty.
  handles::UniqueFile file(::CreateFileW(L"Z:\\no\\such\\folder\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                         nullptr));
  EXPECT_FALSE(file.valid());
  EXPECT_EQ(INVALID_HANDLE_VALUE, file.get());
}

// Counts the references given back to it.
class CountedObject {
 public:
  unsigned long Release() { return ++releases; }
  int releases = 0;
};

TEST(UniqueRef, GivesTheReferenceBackOnceWhoeverEndsUpHoldingIt) {
  CountedObject object;
  {
    handles::UniqueRef<CountedObject> first(&object);
    handles::UniqueRef<CountedObject> second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(&object, second.get());
    handles::UniqueRef<CountedObject> third;
    // Three holders end with the block but only the third still has the pointer, so the count goes
    // from 0 to 1.
    third = std::move(second);
    EXPECT_EQ(0, object.releases);
  }
  EXPECT_EQ(1, object.releases);

  handles::UniqueRef<CountedObject> reset(&object);
  reset.reset(&object);  // the same object again: still one reference
  EXPECT_EQ(1, object.releases);
  reset.reset();
  EXPECT_EQ(2, object.releases);
  CountedObject** slot = reset.put();
  *slot = &object;
  // release() hands the pointer back without calling Release, so the count stays at 2.
  EXPECT_EQ(&object, reset.release());
  EXPECT_EQ(2, object.releases);
}

}  // namespace
