#pragma once
// The release tool's output: lines a person reads on standard output, one-
// line errors on standard error, and a progress line that a console redraws
// in place (elsewhere each progress step is a line of its own). Text off a
// console is written as UTF-8.

#include <windows.h>

#include <string>

namespace release {

class Console {
 public:
  Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Line(const std::wstring& text);
  void Error(const std::wstring& text);
  void Progress(const std::wstring& text);
  void EndProgress();

 private:
  void Write(HANDLE handle, bool console, const std::wstring& text);

  HANDLE out_;
  HANDLE err_;
  bool outConsole_;
  bool errConsole_;
  std::size_t shown_ = 0;  // characters of the progress line on screen
};

}  // namespace release
