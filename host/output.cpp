/*
 * Writes text as UTF-16 to a console and as UTF-8 bytes to anything else, a choice made once for
 * each handle at construction. The public writing methods take the mutex and then work through the
 * Locked helpers, which expect it to be held. A line first clears the live progress line, is
 * written, and then has the progress drawn again from its stored text.
 */
#include "host/output.h"

#include <cstdio>
#include <string>

namespace host {
namespace {

// GetConsoleMode succeeds only for a console, so a pipe or a file gives false here.
bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE;
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The first call only measures and the second fills. The length is passed explicitly, so no
  // terminating zero is counted; a single "é" measures 2 bytes.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace

// The console flags are computed from out_ and err_, which works because the class declares the
// handles before the flags.
Output::Output()
    : out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      err_(::GetStdHandle(STD_ERROR_HANDLE)),
      console_(IsConsoleHandle(out_)),
      errConsole_(IsConsoleHandle(err_)) {}

Output::Output(HANDLE out, HANDLE err)
    : out_(out), err_(err), console_(IsConsoleHandle(out_)), errConsole_(IsConsoleHandle(err_)) {}

void Output::WriteOut(HANDLE handle, bool console, const std::wstring& text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  if (console) {
    DWORD written = 0;
    ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const std::string bytes = ToUtf8(text);
  DWORD written = 0;
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The window's edges are inclusive, so Left 0 and Right 119 make 120 columns. The result is never
// below 11, which keeps the callers' Width() - 1 from wrapping around.
std::size_t Output::Width() const {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (!::GetConsoleScreenBufferInfo(out_, &info)) return 80;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 10 ? static_cast<std::size_t>(columns) : 80;
}

void Output::ClearProgressLocked() {
  if (!progressShown_) return;
  // One column stays free: filling the row could move the cursor to the next one, and the "\r"
  // would then return to the wrong row.
  WriteOut(out_, true, L"\r" + std::wstring(Width() - 1, L' ') + L"\r");
  progressShown_ = false;
}

void Output::DrawProgressLocked() {
  if (!console_ || progress_.empty()) return;
  std::wstring shown = progress_;
  const std::size_t width = Width() - 1;
  if (shown.size() > width) shown = shown.substr(0, width);
  // The padding wipes what a longer earlier text left behind.
  WriteOut(out_, true, L"\r" + shown + std::wstring(width - shown.size(), L' '));
  progressShown_ = true;
}

void Output::Line(const std::wstring& text) {
  std::lock_guard<std::mutex> hold(mutex_);
  ClearProgressLocked();
  WriteOut(out_, console_, text + (console_ ? L"\r\n" : L"\n"));
  DrawProgressLocked();
}

// Clears the progress on standard output although the text goes to standard error, as both may be
// the same console.
void Output::Error(const std::wstring& text) {
  std::lock_guard<std::mutex> hold(mutex_);
  ClearProgressLocked();
  WriteOut(err_, errConsole_, text + (errConsole_ ? L"\r\n" : L"\n"));
  DrawProgressLocked();
}

void Output::Progress(const std::wstring& text) {
  // Read without the lock, since console_ does not change after construction.
  if (!console_) return;
  std::lock_guard<std::mutex> hold(mutex_);
  progress_ = text;
  DrawProgressLocked();
}

void Output::EndProgress() {
  std::lock_guard<std::mutex> hold(mutex_);
  ClearProgressLocked();
  progress_.clear();
}

std::wstring ProgressBar(DWORD percent, std::size_t width) {
  if (percent > 100) percent = 100;
  // Rounds down, so the bar is full only at 100: 45 percent of 20 gives 9 filled and 11 empty. The
  // clamp above keeps width - filled from wrapping around.
  const std::size_t filled = static_cast<std::size_t>(percent) * width / 100;
  wchar_t number[8] = {};
  std::swprintf(number, 8, L"%3lu%%", static_cast<unsigned long>(percent));
  return L"[" + std::wstring(filled, L'#') + std::wstring(width - filled, L'-') + L"] " + number;
}

// The unit is chosen before rounding: 1536 gives "1.5 KB", and 1048575 still gives "1024.0 KB".
std::wstring ByteCount(unsigned long long bytes) {
  wchar_t buffer[32] = {};
  if (bytes >= 1024ull * 1024 * 1024) {
    std::swprintf(buffer, 32, L"%.1f GB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
  } else if (bytes >= 1024ull * 1024) {
    std::swprintf(buffer, 32, L"%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024));
  } else if (bytes >= 1024) {
    std::swprintf(buffer, 32, L"%.1f KB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::swprintf(buffer, 32, L"%llu bytes", bytes);
  }
  return buffer;
}

}  // namespace host
