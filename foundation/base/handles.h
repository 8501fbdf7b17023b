#pragma once
// One move-only owner per kind of handle. Every handle the component opens is
// held by one of these from the moment it exists, so no path can forget to
// close it and none closes it twice.

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <utility>

namespace handles {

// Closing a handle must not disturb the error a caller is about to read.
class PreserveLastError {
 public:
  PreserveLastError() : error_(::GetLastError()) {}
  ~PreserveLastError() { ::SetLastError(error_); }
  PreserveLastError(const PreserveLastError&) = delete;
  PreserveLastError& operator=(const PreserveLastError&) = delete;

 private:
  DWORD error_;
};

template <typename Traits>
class UniqueAny {
 public:
  using Type = typename Traits::Type;

  UniqueAny() noexcept : value_(Traits::Invalid()) {}
  explicit UniqueAny(Type value) noexcept : value_(value) {}
  ~UniqueAny() { reset(); }

  UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;

  Type get() const noexcept { return value_; }
  bool valid() const noexcept { return value_ != Traits::Invalid(); }
  explicit operator bool() const noexcept { return valid(); }

  // Gives up ownership without closing.
  Type release() noexcept { return std::exchange(value_, Traits::Invalid()); }

  void reset(Type value = Traits::Invalid()) noexcept {
    if (valid() && value_ != value) {
      PreserveLastError keep;
      Traits::Close(value_);
    }
    value_ = value;
  }

  // For APIs that return a handle through an out parameter.
  Type* put() noexcept {
    reset();
    return &value_;
  }

 private:
  Type value_;
};

// Events, threads, mutexes and other kernel objects: null is invalid.
struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};

// CreateFileW reports failure as INVALID_HANDLE_VALUE, not null.
struct FileHandleTraits {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::FindClose(h); }
};

struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::RegCloseKey(h); }
};

struct ModuleTraits {
  using Type = HMODULE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::FreeLibrary(h); }
};

// The system's cryptography (bcrypt.dll): algorithm providers, keys, hashes.
struct CryptAlgorithmTraits {
  using Type = BCRYPT_ALG_HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::BCryptCloseAlgorithmProvider(h, 0); }
};

struct CryptKeyTraits {
  using Type = BCRYPT_KEY_HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::BCryptDestroyKey(h); }
};

struct CryptHashTraits {
  using Type = BCRYPT_HASH_HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::BCryptDestroyHash(h); }
};

// Certificate stores and certificates (crypt32.dll).
struct CertStoreTraits {
  using Type = HCERTSTORE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::CertCloseStore(h, 0); }
};

struct CertContextTraits {
  using Type = PCCERT_CONTEXT;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::CertFreeCertificateContext(h); }
};

// Memory the system hands out with LocalAlloc: security descriptors and the
// text forms of descriptors and SIDs.
struct LocalMemoryTraits {
  using Type = HLOCAL;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::LocalFree(h); }
};

using UniqueHandle = UniqueAny<KernelHandleTraits>;  // events, threads
using UniqueFile = UniqueAny<FileHandleTraits>;
using UniqueFind = UniqueAny<FindHandleTraits>;
using UniqueRegKey = UniqueAny<RegKeyTraits>;
using UniqueModule = UniqueAny<ModuleTraits>;
using UniqueCryptAlgorithm = UniqueAny<CryptAlgorithmTraits>;
using UniqueCryptKey = UniqueAny<CryptKeyTraits>;
using UniqueCryptHash = UniqueAny<CryptHashTraits>;
using UniqueLocalMemory = UniqueAny<LocalMemoryTraits>;
using UniqueCertStore = UniqueAny<CertStoreTraits>;
using UniqueCertContext = UniqueAny<CertContextTraits>;

// One reference on a COM-style object (anything with Release): given back
// once, when the owner goes or is reset.
template <typename T>
class UniqueRef {
 public:
  UniqueRef() noexcept = default;
  explicit UniqueRef(T* object) noexcept : object_(object) {}
  ~UniqueRef() { reset(); }

  UniqueRef(UniqueRef&& other) noexcept : object_(other.release()) {}
  UniqueRef& operator=(UniqueRef&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueRef(const UniqueRef&) = delete;
  UniqueRef& operator=(const UniqueRef&) = delete;

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  T* release() noexcept { return std::exchange(object_, nullptr); }

  void reset(T* object = nullptr) noexcept {
    T* old = std::exchange(object_, object);
    if (old != nullptr && old != object) old->Release();
  }

  // For factories that hand out the object through an out parameter.
  T** put() noexcept {
    reset();
    return &object_;
  }

 private:
  T* object_ = nullptr;
};

// Internet handles of a stack loaded at run time close through that stack's
// own function table, so the owner carries the close function with the handle.
class UniqueInternet {
 public:
  using CloseFn = BOOL(WINAPI*)(void*);

  UniqueInternet() noexcept = default;
  UniqueInternet(void* handle, CloseFn close) noexcept : handle_(handle), close_(close) {}
  ~UniqueInternet() { reset(); }

  UniqueInternet(UniqueInternet&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)), close_(other.close_) {}
  UniqueInternet& operator=(UniqueInternet&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
      close_ = other.close_;
    }
    return *this;
  }
  UniqueInternet(const UniqueInternet&) = delete;
  UniqueInternet& operator=(const UniqueInternet&) = delete;

  void* get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

  void reset() noexcept {
    if (handle_ && close_) {
      PreserveLastError keep;
      close_(handle_);
    }
    handle_ = nullptr;
  }

 private:
  void* handle_ = nullptr;
  CloseFn close_ = nullptr;
};

}  // namespace handles
