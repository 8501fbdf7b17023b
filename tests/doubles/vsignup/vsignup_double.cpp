// Test double of the scanning engine's updater library "vsignup.dll". Its
// factory hands out an updater object laid out as the engine's own (all
// operations __stdcall, in slot order), which does what a test told it
// through the control exports below and records how the component drove it:
// every call in order, the initialisation record and each update request.
//
// The double is written from the binary interface alone and shares no
// declaration with the component, so a slot or a record that the component
// gets wrong shows as a wrong call here.

#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>

// The engine callback as the request carries it: five __stdcall operations.
// Implemented only on the other side of the request, so it must not live in
// an unnamed namespace: there the compiler would know no object of it can
// exist here and treat a call through it as unreachable.
namespace vsignup_double {

class EngineCallback {
 public:
  virtual HRESULT __stdcall Begin() = 0;
  virtual HRESULT __stdcall Progress(DWORD percent) = 0;
  virtual HRESULT __stdcall File(const wchar_t* name) = 0;
  virtual HRESULT __stdcall End(HRESULT result) = 0;
  virtual HRESULT __stdcall LibUpdated(DWORD low, DWORD high, DWORD flag) = 0;

 protected:
  ~EngineCallback() = default;
};

}  // namespace vsignup_double

namespace {

using vsignup_double::EngineCallback;

// What Update does.
enum Mode : DWORD {
  kSucceed = 0,  // fills in the version and returns 0
  kFail = 1,     // returns the configured failure
  kBlock = 2,    // waits until Cancel (bounded), then returns the configured result
};

constexpr GUID kIidUpdater = {0xEF9CC682, 0x9035, 0x4697, {0xB2, 0x71, 0x59, 0xBC, 0x95, 0x65, 0xF2, 0x0B}};
constexpr DWORD kBlockLimitMs = 30000;  // a test that never cancels still ends

struct DoubleState {
  std::mutex mutex;
  HRESULT factoryResult = S_OK;
  HRESULT initialiseResult = S_OK;
  DWORD mode = kSucceed;
  HRESULT updateResult = S_OK;  // kFail and kBlock
  WORD version[4] = {0, 0, 0, 0};
  std::string calls;  // "create,initialise,update,..."
  DWORD initialiseRecord[3] = {0, 0, 0};
  bool haveInitialiseRecord = false;
  BYTE lastRequest[16] = {};
  DWORD updates = 0;
  HRESULT callbackAnswers = S_OK;  // the engine callback's answers, OR-ed
  LONG objectsAlive = 0;
  HANDLE cancelled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE inUpdate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

DoubleState& State() {
  static DoubleState* const state = new DoubleState;  // never torn down under a late call
  return *state;
}

void Record(const char* call) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (!state.calls.empty()) state.calls += ',';
  state.calls += call;
}

// The object's table of operations, in slot order, built by hand so that
// the slot numbers are exactly the engine's.
struct UpdaterObject;
struct UpdaterTable {
  HRESULT(__stdcall* queryInterface)(UpdaterObject*, const GUID&, void**);
  ULONG(__stdcall* addRef)(UpdaterObject*);
  ULONG(__stdcall* release)(UpdaterObject*);
  HRESULT(__stdcall* initialise)(UpdaterObject*, const DWORD*);
  HRESULT(__stdcall* uninitialise)(UpdaterObject*);
  HRESULT(__stdcall* reserved)(UpdaterObject*);
  HRESULT(__stdcall* update)(UpdaterObject*, const BYTE*, BYTE*);
  HRESULT(__stdcall* cancel)(UpdaterObject*);
};

struct UpdaterObject {
  const UpdaterTable* table;
  LONG references;
};

HRESULT __stdcall QueryInterface(UpdaterObject*, const GUID&, void** out) {
  Record("queryinterface");
  if (out != nullptr) *out = nullptr;
  return E_NOINTERFACE;
}

ULONG __stdcall AddRef(UpdaterObject* self) {
  Record("addref");
  return static_cast<ULONG>(::InterlockedIncrement(&self->references));
}

ULONG __stdcall Release(UpdaterObject* self) {
  Record("release");
  const LONG left = ::InterlockedDecrement(&self->references);
  if (left == 0) {
    delete self;
    ::InterlockedDecrement(&State().objectsAlive);
  }
  return static_cast<ULONG>(left);
}

HRESULT __stdcall Initialise(UpdaterObject*, const DWORD* record) {
  Record("initialise");
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (record != nullptr) {
    // The record's first word is its size; only what it announces is read.
    const DWORD size = record[0];
    state.initialiseRecord[0] = size;
    if (size >= 8) state.initialiseRecord[1] = record[1];
    if (size >= 12) state.initialiseRecord[2] = record[2];
    state.haveInitialiseRecord = true;
  }
  return state.initialiseResult;
}

HRESULT __stdcall Uninitialise(UpdaterObject*) {
  Record("uninitialise");
  return S_OK;
}

HRESULT __stdcall Reserved(UpdaterObject*) {
  Record("reserved");
  return E_NOTIMPL;
}

HRESULT __stdcall Update(UpdaterObject*, const BYTE* request, BYTE* result) {
  Record("update");
  DoubleState& state = State();
  DWORD mode;
  HRESULT updateResult;
  WORD version[4];
  {
    std::lock_guard<std::mutex> guard(state.mutex);
    ++state.updates;
    if (request != nullptr) std::memcpy(state.lastRequest, request, sizeof(state.lastRequest));
    mode = state.mode;
    updateResult = state.updateResult;
    std::memcpy(version, state.version, sizeof(version));
  }

  // The engine reports its progress to the callback in the request.
  EngineCallback* callback = nullptr;
  if (request != nullptr) std::memcpy(&callback, request + 8, sizeof(callback));
  if (callback != nullptr) {
    const HRESULT answers = callback->Begin() | callback->Progress(50) | callback->File(L"sig.lib") |
                            callback->End(S_OK);
    std::lock_guard<std::mutex> guard(state.mutex);
    state.callbackAnswers |= answers;
  }

  if (mode == kBlock) {
    ::SetEvent(state.inUpdate);
    if (::WaitForSingleObject(state.cancelled, kBlockLimitMs) != WAIT_OBJECT_0) Record("update timed out");
    return updateResult;
  }
  if (mode == kFail) return updateResult;
  if (result != nullptr) {
    // Words at offsets 14, 16, 18 and 20: the library version a.b.c.d.
    std::memcpy(result + 14, version, sizeof(version));
  }
  return S_OK;
}

HRESULT __stdcall Cancel(UpdaterObject*) {
  Record("cancel");
  ::SetEvent(State().cancelled);
  return S_OK;
}

const UpdaterTable kTable = {QueryInterface, AddRef, Release, Initialise, Uninitialise, Reserved, Update, Cancel};

}  // namespace

extern "C" {

// The factory: the updater for its identifier, else E_NOINTERFACE; the
// configured failure before anything is created.
HRESULT __stdcall ZRVsupCreateObject(const GUID& iid, void** out, DWORD reserved) {
  Record(reserved == 0 ? "create" : "create reserved");
  if (out == nullptr) return E_POINTER;
  DoubleState& state = State();
  HRESULT factoryResult;
  {
    std::lock_guard<std::mutex> guard(state.mutex);
    factoryResult = state.factoryResult;
  }
  if (FAILED(factoryResult)) return factoryResult;
  if (std::memcmp(&iid, &kIidUpdater, sizeof(GUID)) != 0) return E_NOINTERFACE;
  auto* object = new UpdaterObject{&kTable, 1};
  ::InterlockedIncrement(&state.objectsAlive);
  *out = object;
  return S_OK;
}

// Forgets every setting and record: succeed with version 0.0.0.0.
void __stdcall VsgDoubleReset() {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.factoryResult = S_OK;
  state.initialiseResult = S_OK;
  state.mode = kSucceed;
  state.updateResult = S_OK;
  std::memset(state.version, 0, sizeof(state.version));
  state.calls.clear();
  std::memset(state.initialiseRecord, 0, sizeof(state.initialiseRecord));
  state.haveInitialiseRecord = false;
  std::memset(state.lastRequest, 0, sizeof(state.lastRequest));
  state.updates = 0;
  state.callbackAnswers = S_OK;
  ::ResetEvent(state.cancelled);
  ::ResetEvent(state.inUpdate);
}

void __stdcall VsgDoubleSetFactoryResult(HRESULT hr) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.factoryResult = hr;
}

void __stdcall VsgDoubleSetInitialiseResult(HRESULT hr) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.initialiseResult = hr;
}

// mode 0 succeed with version a.b.c.d, 1 fail with result, 2 block until
// Cancel and then return result.
void __stdcall VsgDoubleSetUpdate(DWORD mode, HRESULT result, DWORD a, DWORD b, DWORD c, DWORD d) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.mode = mode;
  state.updateResult = result;
  state.version[0] = static_cast<WORD>(a);
  state.version[1] = static_cast<WORD>(b);
  state.version[2] = static_cast<WORD>(c);
  state.version[3] = static_cast<WORD>(d);
}

// The calls so far, comma-separated, into buffer (cut to its size).
void __stdcall VsgDoubleCalls(char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return;
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  const std::size_t copied = state.calls.size() < size ? state.calls.size() : size - 1;
  std::memcpy(buffer, state.calls.data(), copied);
  buffer[copied] = '\0';
}

BOOL __stdcall VsgDoubleInitialiseRecord(DWORD* record) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (record != nullptr) std::memcpy(record, state.initialiseRecord, sizeof(state.initialiseRecord));
  return state.haveInitialiseRecord ? TRUE : FALSE;
}

// The last update request's 16 bytes; the number of updates so far.
DWORD __stdcall VsgDoubleLastRequest(BYTE* request) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (request != nullptr) std::memcpy(request, state.lastRequest, sizeof(state.lastRequest));
  return state.updates;
}

DWORD __stdcall VsgDoubleUpdateCount() {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return state.updates;
}

// What the engine callback answered to its four progress operations, OR-ed.
HRESULT __stdcall VsgDoubleCallbackAnswers() {
  DoubleState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return state.callbackAnswers;
}

// True once an Update blocks, within milliseconds.
BOOL __stdcall VsgDoubleWaitInUpdate(DWORD milliseconds) {
  return ::WaitForSingleObject(State().inUpdate, milliseconds) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

// Updater objects created and not yet released.
LONG __stdcall VsgDoubleObjectsAlive() { return State().objectsAlive; }

}  // extern "C"
