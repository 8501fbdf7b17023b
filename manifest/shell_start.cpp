/*
 * Starts programs through a replaceable function pointer: Start calls it when set and
 * ShellExecuteW otherwise, passing no owner window either way. The pointer is one static shared by
 * all threads, without a lock.
 */
#include "manifest/shell_start.h"

#include <shellapi.h>

namespace shellstart {
namespace {

ShellExecuteFn& Current() {
  static ShellExecuteFn start = nullptr;
  return start;
}

}  // namespace

HINSTANCE Start(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, const wchar_t* folder,
                INT show) {
  if (ShellExecuteFn start = Current()) return start(nullptr, verb, file, parameters, folder, show);
  return ::ShellExecuteW(nullptr, verb, file, parameters, folder, show);
}

void OverrideForTest(ShellExecuteFn start) { Current() = start; }

}  // namespace shellstart
