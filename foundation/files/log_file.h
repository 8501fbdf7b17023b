#pragma once
// The component's one diagnostic log. Off unless switched on: every call of
// WriteLog then returns at once without formatting anything.

#include <windows.h>

#include <string>

// Sets the calling thread's locale to 2052 (code page 936) for its lifetime,
// so that log lines are written in the code page the log readers expect.
class CThreadLangLocal {
 public:
  CThreadLangLocal();
  virtual ~CThreadLangLocal();
  CThreadLangLocal(const CThreadLangLocal&) = delete;
  CThreadLangLocal& operator=(const CThreadLangLocal&) = delete;

 private:
  LCID saved_;
};

class CLogFile {
 public:
  // printf-style wide format: "%s" wide strings, "%d"/"%x" 32-bit numbers,
  // "%I64u" 64-bit unsigned numbers.
  void WriteLog(const wchar_t* format, ...);

  // Switches the log on with a file, or off. Called once when the component
  // reads its settings, and by tests.
  void Configure(const std::wstring& path, bool enabled);

  bool IsEnabled() const { return enabled_ != FALSE; }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
  BOOL enabled_ = FALSE;
};

CLogFile* GetLog();
