#pragma once
// The reference-counting wrapper of every object handed to the host.
//
// VComObject<T> supplies the three IUnknown operations on top of T. T names
// its primary interface (the pointer the host receives) as
// T::PrimaryInterface and the identifier it answers besides IUnknown as
// T::OwnIid(). An object whose primary interface extends that one (an
// interface added later, derived from the first) names the extension's
// identifier as T::ExtensionIid(), and answers it with the same pointer. No
// other base of T is reachable through QueryInterface: an object hands its
// callback sides to its own parts directly.
//
// The count starts at 0; CreateObject takes the first reference. Counts move
// with interlocked operations, so the object may be released on any thread.
//
// An object with a thread of its own gets a say before it is destroyed: when
// T has OnFinalRelease(destroy), the last Release calls it first, while the
// object is still whole (a destructor would run after its interface tables
// are already torn down). It answers true to be destroyed now, or false when
// it keeps destroy and calls it itself later (its own thread, when that
// thread dropped the last reference).

#include <windows.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace com {

// {00000000-0000-0000-C000-000000000046}, spelled out so that nothing has to
// link the system's identifier library.
constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Identifiers are compared as 16 raw bytes.
inline bool SameIid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

template <typename T, typename = void>
struct HasExtensionIid : std::false_type {};
template <typename T>
struct HasExtensionIid<T, std::void_t<decltype(T::ExtensionIid())>> : std::true_type {};

template <typename T>
bool AnswersExtension(const GUID& iid) {
  if constexpr (HasExtensionIid<T>::value) {
    return SameIid(iid, T::ExtensionIid());
  } else {
    return false;
  }
}

template <typename T, typename = void>
struct HasFinalRelease : std::false_type {};
template <typename T>
struct HasFinalRelease<T, std::void_t<decltype(std::declval<T&>().OnFinalRelease(static_cast<void (*)(T*)>(nullptr)))>>
    : std::true_type {};

}  // namespace com

template <typename T>
class VComObject final : public T {
 public:
  template <typename... Args>
  explicit VComObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  VComObject(const VComObject&) = delete;
  VComObject& operator=(const VComObject&) = delete;

  HRESULT __stdcall QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_INVALIDARG;
    if (com::SameIid(iid, T::OwnIid()) || com::AnswersExtension<T>(iid) || com::SameIid(iid, com::kIidUnknown)) {
      *object = static_cast<typename T::PrimaryInterface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  ULONG __stdcall AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refCount_)); }

  ULONG __stdcall Release() override {
    const LONG count = ::InterlockedDecrement(&refCount_);
    if (count != 0) return static_cast<ULONG>(count);
    if constexpr (com::HasFinalRelease<T>::value) {
      if (!this->OnFinalRelease(&VComObject::Destroy)) return 0;
    }
    delete this;
    return 0;
  }

 private:
  ~VComObject() = default;  // only the last Release destroys the object

  static void Destroy(T* object) { delete static_cast<VComObject*>(object); }

  LONG refCount_ = 0;
};

namespace com {

// Allocates a wrapped object and takes its first reference. Null when memory
// runs out; nothing is thrown.
template <typename T, typename... Args>
typename T::PrimaryInterface* CreateWithFirstReference(Args&&... args) {
  VComObject<T>* object = new (std::nothrow) VComObject<T>(std::forward<Args>(args)...);
  if (object == nullptr) return nullptr;
  object->AddRef();
  return static_cast<typename T::PrimaryInterface*>(object);
}

}  // namespace com
