#pragma once
// The messages of the component's log, as written: a line is the local time,
// two blanks and the message, in code page 936, ended by CR LF. An absent log
// has no messages.

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace testsupport {

inline std::vector<std::string> ReadLogMessages(const std::wstring& logPath) {
  std::vector<std::string> messages;
  if (!FileExists(logPath)) return messages;
  const std::string bytes = ReadFileBytes(logPath);
  std::size_t begin = 0;
  for (std::size_t end; (end = bytes.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    const std::string line = bytes.substr(begin, end - begin);
    const std::size_t blanks = line.find("  ");
    messages.push_back(blanks == std::string::npos ? line : line.substr(blanks + 2));
  }
  return messages;
}

}  // namespace testsupport
