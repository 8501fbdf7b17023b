#pragma once
// Where the host's text goes. On a console: lines, and one live progress
// line redrawn in place below them. Anywhere else (a pipe, a file): lines
// only, in UTF-8, one per event, and no progress line. Every operation may be
// called from any thread: the component reports from its worker thread while
// the host's own thread prints too.

#include <windows.h>

#include <mutex>
#include <string>

namespace host {

class Output {
 public:
  Output();  // looks at the process's standard output and error
  Output(HANDLE out, HANDLE err);  // writes to these handles (which stay the caller's)
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool IsConsole() const { return console_; }

  // One line of output; the progress line, if shown, is redrawn below it.
  void Line(const std::wstring& text);
  // One line on standard error (the progress line is cleared first).
  void Error(const std::wstring& text);
  // Replaces the live progress line; ignored when not on a console.
  void Progress(const std::wstring& text);
  // Removes the progress line.
  void EndProgress();

 private:
  void WriteOut(HANDLE handle, bool console, const std::wstring& text);
  void ClearProgressLocked();
  void DrawProgressLocked();
  std::size_t Width() const;

  std::mutex mutex_;
  HANDLE out_;
  HANDLE err_;
  bool console_ = false;
  bool errConsole_ = false;
  std::wstring progress_;
  bool progressShown_ = false;
};

// "[#########-----------]  45%": a bar of width characters for percent
// (clamped to 0..100).
std::wstring ProgressBar(DWORD percent, std::size_t width = 20);

// "1.2 MB", "345 KB", "12 bytes".
std::wstring ByteCount(unsigned long long bytes);

}  // namespace host
