/*
 * Writes wide text to the standard handles, through the console API on a console and as UTF-8
 * bytes elsewhere. Line and Error first clear a pending progress line, whose length shown_ keeps
 * between calls.
 */
#include "release/console.h"

#include "foundation/base/text.h"

namespace release {
namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode fails for a file or pipe, which is how redirected output is told apart.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace

Console::Console()
    : out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      err_(::GetStdHandle(STD_ERROR_HANDLE)),
      outConsole_(IsConsole(out_)),
      errConsole_(IsConsole(err_)) {}

void Console::Write(HANDLE handle, bool console, const std::wstring& text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD written = 0;
  if (console) {
    ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  try {
    const std::string bytes = text::ToNarrow(text, text::kUtf8);
    ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  } catch (...) {
    // Output that cannot be converted is dropped rather than ending the tool.
  }
}

void Console::EndProgress() {
  if (shown_ == 0) return;
  Write(out_, true, L"\r" + std::wstring(shown_, L' ') + L"\r");
  shown_ = 0;
}

void Console::Line(const std::wstring& text) {
  EndProgress();
  Write(out_, outConsole_, text + (outConsole_ ? L"\r\n" : L"\n"));
}

void Console::Error(const std::wstring& text) {
  EndProgress();
  Write(err_, errConsole_, text + (errConsole_ ? L"\r\n" : L"\n"));
}

void Console::Progress(const std::wstring& text) {
  if (!outConsole_) {
    Line(text);
    return;
  }
  // A carriage return goes back only to the start of the current row, so text that wrapped could
  // not be redrawn; hence the cut.
  constexpr std::size_t kWidth = 79;
  std::wstring shown = text.size() > kWidth ? text.substr(0, kWidth) : text;
  const std::size_t previous = shown_;
  // Blanks cover the rest of a longer predecessor: 12 characters after 30 are padded to 30, and
  // shown_ stays 30.
  if (shown.size() < previous) shown.append(previous - shown.size(), L' ');
  Write(out_, true, L"\r" + shown);
  shown_ = shown.size();
}

}  // namespace release
