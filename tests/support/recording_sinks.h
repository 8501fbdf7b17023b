/*
 * Sinks that turn the component's callbacks into records a test can wait for and read. In the two
 * recording sinks a callback stores its record under the mutex and then signals an event; the test
 * waits on the event and takes a copy of the records. The plain sink has neither lock nor event
 * and keeps only a call count and the last result.
 */
#pragma once
// Host sinks for tests that run checks: they record what the component told
// the host, from whichever thread, and let the test wait for it.

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "orbilupd.h"
#include "tests/support/null_update_sink.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

// Records without allocating, so that it works while allocations fail.
class PlainMessageSink final : public IOrbilMessageSink {
 public:
  // The fields are written without a lock, so read them only once the call is known to be over.
  // The path is reduced to a null check because copying it would allocate.
  void __stdcall OnMessageManifest(const wchar_t* path, HRESULT result) override {
    ++calls;
    nullPath = path == nullptr;
    this->result = result;
  }
  void __stdcall OnVirusLibUpdated(DWORD, DWORD, DWORD) override {}
  void __stdcall OnActionNotify(const wchar_t*) override {}

  int calls = 0;
  bool nullPath = false;
  HRESULT result = S_OK;
};

// Keeps every manifest message and virus library outcome in order of arrival, with a separate
// event for each kind.
class RecordingMessageSink final : public IOrbilMessageSink {
 public:
  struct Manifest {
    bool nullPath = true;
    std::wstring path;
    HRESULT result = S_OK;
    std::string content;  // the file's bytes at the time of the call
  };
  struct VirusOutcome {
    DWORD low, high, flag;
  };

  // Both events reset themselves: a successful wait uses up the signal, and two calls before a
  // wait leave only one. Count the records rather than the waits when several messages are
  // expected.
  RecordingMessageSink()
      : manifest_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        virus_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  void __stdcall OnMessageManifest(const wchar_t* path, HRESULT result) override {
    {
      // The lock ends before the event is set, so a woken test finds the record in place and does
      // not run into a held mutex.
      std::lock_guard<std::mutex> guard(mutex_);
      Manifest& m = manifests_.emplace_back();
      m.nullPath = path == nullptr;
      m.result = result;
      if (path != nullptr) {
        m.path = path;
        // Read during the callback, so later changes to the file, or its removal, do not alter the
        // record.
        if (FileExists(m.path)) m.content = ReadFileBytes(m.path);
      }
    }
    ::SetEvent(manifest_.get());
  }
  void __stdcall OnVirusLibUpdated(DWORD low, DWORD high, DWORD flag) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      virusOutcomes_.push_back({low, high, flag});
    }
    ::SetEvent(virus_.get());
  }
  void __stdcall OnActionNotify(const wchar_t*) override {}

  bool WaitManifest(DWORD milliseconds) { return ::WaitForSingleObject(manifest_.get(), milliseconds) == WAIT_OBJECT_0; }
  bool WaitVirusOutcome(DWORD milliseconds) {
    return ::WaitForSingleObject(virus_.get(), milliseconds) == WAIT_OBJECT_0;
  }
  // Returns a copy, since a callback may grow the vector while the test looks at it.
  std::vector<Manifest> Manifests() {
    std::lock_guard<std::mutex> guard(mutex_);
    return manifests_;
  }
  std::vector<VirusOutcome> VirusOutcomes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return virusOutcomes_;
  }

 private:
  std::mutex mutex_;
  handles::UniqueHandle manifest_;
  handles::UniqueHandle virus_;
  std::vector<Manifest> manifests_;
  std::vector<VirusOutcome> virusOutcomes_;
};

// Records the statuses of update runs; goes on unless told otherwise.
class RecordingUpdateSink final : public NullUpdateSink {
 public:
  // Manual-reset events, unlike those of the message sink: once set they stay set, so both waits
  // can succeed for one run. They do not tell a second run's end from the first's; use a new sink
  // for that.
  RecordingUpdateSink()
      : finished_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), ended_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  int __stdcall OnUpdateStatus(DWORD status, DWORD) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      statuses_.push_back(status);
    }
    // Finishing sets both events, while an error sets only ended_. After a failed run WaitFinished
    // therefore uses up its whole time limit; WaitEnded returns at once.
    if (status == enumUpdStatusFinished) {
      ::SetEvent(finished_.get());
      ::SetEvent(ended_.get());
    }
    return 1;
  }
  void __stdcall OnUpdateError(DWORD status, HRESULT code, const wchar_t*) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      errors_.emplace_back(status, code);
    }
    ::SetEvent(ended_.get());
  }

  bool WaitFinished(DWORD milliseconds) { return ::WaitForSingleObject(finished_.get(), milliseconds) == WAIT_OBJECT_0; }
  // A run finished or reported its failure.
  bool WaitEnded(DWORD milliseconds) { return ::WaitForSingleObject(ended_.get(), milliseconds) == WAIT_OBJECT_0; }
  std::vector<DWORD> Statuses() {
    std::lock_guard<std::mutex> guard(mutex_);
    return statuses_;
  }
  std::vector<std::pair<DWORD, HRESULT>> Errors() {
    std::lock_guard<std::mutex> guard(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  handles::UniqueHandle finished_;
  handles::UniqueHandle ended_;
  std::vector<DWORD> statuses_;
  std::vector<std::pair<DWORD, HRESULT>> errors_;
};

}  // namespace testsupport
