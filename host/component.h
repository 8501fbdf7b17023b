#pragma once
// The component as the host loads it: orbilupd.dll from the host's own
// folder (the product's program folder), CreateObject looked up by name, and
// the objects it hands out released at the end of their scope.

#include <windows.h>

#include <string>

#include "orbilupd.h"

namespace host {

// Owns the loaded DLL; frees it when the host is done. Declared before the
// objects it creates, so they go first.
class Component {
 public:
  Component() = default;
  ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // False with a one-line reason when the DLL or its factory is missing.
  bool Load(std::wstring* error);
  OrbilCreateObjectFn Factory() const { return create_; }

 private:
  HMODULE module_ = nullptr;
  OrbilCreateObjectFn create_ = nullptr;
};

// Releases an interface pointer at the end of a scope.
template <typename T>
class Ref {
 public:
  Ref() = default;
  ~Ref() {
    if (p_ != nullptr) p_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  T* operator->() const { return p_; }
  T* get() const { return p_; }
  void** put() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// The host executable's folder, without a trailing separator.
std::wstring HostFolder();

}  // namespace host
