// Test double of the partner library "zpdpublic.dll". Its QueryOEMStrW
// answers what a test told it through the control exports below, and it
// records the buffer length of every call, and whether the product's
// partner-string lock was held, so a test can see how the component asked.

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Answer {
  std::wstring text;
  BOOL succeeds = FALSE;
  DWORD neededLength = 0;  // a call with a shorter buffer fails and reports this
};

struct Call {
  DWORD length = 0;
  BOOL locked = FALSE;
};

struct DoubleState {
  std::mutex mutex;
  std::map<DWORD, Answer> answers;
  std::vector<Call> calls;
};

// The product's partner-string lock is a named auto-reset event that is
// signalled while free. A call made under the lock finds it not signalled;
// one made without it takes it here and gives it back at once.
constexpr wchar_t kPartnerLockName[] = L"{E5D0EC25-CD0B-4aab-BF40-581E279D0E65}oem";

BOOL PartnerLockHeld() {
  HANDLE event = ::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, kPartnerLockName);
  if (event == nullptr) return FALSE;
  const bool wasFree = ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  if (wasFree) ::SetEvent(event);
  ::CloseHandle(event);
  return wasFree ? FALSE : TRUE;
}

DoubleState& State() {
  static DoubleState state;
  return state;
}

}  // namespace

extern "C" {

// An id without an answer fails and leaves the length alone. An answer
// that succeeds fails all the same while the buffer is shorter than
// neededLength (0: the text's length plus its terminating zero), raising
// the length to neededLength. An answer that fails raises the length to
// neededLength when that is not 0.
BOOL WINAPI QueryOEMStrW(DWORD id, wchar_t* buffer, DWORD* length) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  Call call;
  call.length = length != nullptr ? *length : 0;
  call.locked = PartnerLockHeld();
  state.calls.push_back(call);
  if (length == nullptr) return FALSE;
  const auto found = state.answers.find(id);
  if (found == state.answers.end()) return FALSE;
  const Answer& answer = found->second;
  const DWORD needed =
      answer.neededLength != 0 ? answer.neededLength : static_cast<DWORD>(answer.text.size() + 1);
  if (!answer.succeeds || *length < needed || buffer == nullptr) {
    if (answer.neededLength != 0) *length = answer.neededLength;
    return FALSE;
  }
  const std::size_t copied = answer.text.size() < *length ? answer.text.size() : *length - 1;
  answer.text.copy(buffer, copied);
  buffer[copied] = L'\0';
  return TRUE;
}

void WINAPI ZpdDoubleSetAnswer(DWORD id, const wchar_t* text, BOOL succeeds, DWORD neededLength) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  Answer& answer = state.answers[id];
  answer.text = text != nullptr ? text : L"";
  answer.succeeds = succeeds;
  answer.neededLength = neededLength;
}

// Forgets every answer and every recorded call.
void WINAPI ZpdDoubleReset() {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.answers.clear();
  state.calls.clear();
}

DWORD WINAPI ZpdDoubleCallCount() {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return static_cast<DWORD>(state.calls.size());
}

// The length that call number index (from 0) came in with; 0 past the end.
DWORD WINAPI ZpdDoubleCallLength(DWORD index) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return index < state.calls.size() ? state.calls[index].length : 0;
}

// Whether call number index found the partner-string lock held.
BOOL WINAPI ZpdDoubleCallWasLocked(DWORD index) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return index < state.calls.size() ? state.calls[index].locked : FALSE;
}

}  // extern "C"
