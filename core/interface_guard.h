#pragma once
// The last line at an interface operation: whatever the work below throws
// ends there as a result code and a log line, never in the host.

#include <windows.h>

#include <exception>
#include <new>

#include "foundation/base/result.h"
#include "foundation/files/log_file.h"

namespace core_guard {

// The log line must not throw in turn: a failure to write it is dropped.
inline void LogException(const wchar_t* operation) noexcept {
  try {
    GetLog()->WriteLog(L"%s: exception", operation);
  } catch (...) {
  }
}

// Runs body; an exception becomes E_OUTOFMEMORY when memory ran out and
// E_UNEXPECTED otherwise, with the log line "<operation>: exception".
template <typename Body>
HRESULT GuardInterface(const wchar_t* operation, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    LogException(operation);
    return E_OUTOFMEMORY;
  } catch (const result::HresultError& e) {
    LogException(operation);
    return e.code() == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_UNEXPECTED;
  } catch (...) {
    LogException(operation);
    return E_UNEXPECTED;
  }
}

}  // namespace core_guard
