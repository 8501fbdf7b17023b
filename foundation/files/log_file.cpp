#include "foundation/files/log_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/base/clock.h"
#include "foundation/base/text.h"

namespace {

constexpr LCID kLogLocale = 2052;           // Chinese (PRC): code page 936
constexpr std::size_t kMessageBytes = 1000;  // a longer message is cut at 999 bytes
constexpr std::size_t kTimeBytes = 100;

class FileStream {
 public:
  explicit FileStream(const std::wstring& path) : file_(::_wfopen(path.c_str(), L"a+b")) {}
  ~FileStream() {
    if (file_) std::fclose(file_);
  }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

}  // namespace

CThreadLangLocal::CThreadLangLocal() : saved_(::GetThreadLocale()) { ::SetThreadLocale(kLogLocale); }

CThreadLangLocal::~CThreadLangLocal() { ::SetThreadLocale(saved_); }

void CLogFile::Configure(const std::wstring& path, bool enabled) {
  path_ = path;
  enabled_ = enabled ? TRUE : FALSE;
}

void CLogFile::WriteLog(const wchar_t* format, ...) {
  CThreadLangLocal locale;
  if (!enabled_ || path_.empty()) return;
  try {
    va_list args;
    va_start(args, format);
    std::wstring message;
    try {
      message = text::FormatV(format, args);
    } catch (...) {
      va_end(args);
      throw;
    }
    va_end(args);
    if (message.empty()) return;

    char line[kMessageBytes] = {};
    const std::string narrow = text::ToNarrow(message, text::kThreadAnsi);
    std::snprintf(line, sizeof(line), "%s", narrow.c_str());

    // The path is opened as it is given rather than through the ANSI code
    // page, so a folder name outside that code page still works.
    FileStream file(path_);
    if (!file.get()) return;

    const SYSTEMTIME now = clock_seam::Clock().LocalTimeNow();
    char stamp[kTimeBytes] = {};
    std::snprintf(stamp, sizeof(stamp), "%d-%d-%d %d:%d:%d:%d  ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    std::fwrite(stamp, 1, std::strlen(stamp), file.get());
    std::fwrite(line, 1, std::strlen(line), file.get());
    std::fwrite("\r\n", 1, 2, file.get());
  } catch (...) {
    // Logging never fails its caller.
  }
}

CLogFile* GetLog() {
  static CLogFile log;
  return &log;
}
