#pragma once
// Running one of the built programs as its users do: a child process with
// its own command line, its standard output and error captured, and its exit
// code.

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

struct ChildResult {
  DWORD exitCode = 0xFFFFFFFF;
  bool finished = false;  // false: it did not end within the time limit and was ended
  std::string out;        // standard output, as written (the programs write UTF-8 off a console)
  std::string err;

  std::vector<std::string> OutLines() const;
  std::vector<std::string> ErrLines() const;
};

// Runs program with the arguments (quoted as the C runtime splits them) in
// folder (empty: the test's own).
ChildResult RunChild(const std::wstring& program, const std::vector<std::wstring>& arguments,
                     const std::wstring& folder = std::wstring(), DWORD timeoutMilliseconds = 120000);

// Runs program once per argument list, all of them side by side in the
// test's folder, and waits for every one (each is ended when the time
// limit, counted from the start of all, has passed). In the order given.
std::vector<ChildResult> RunChildren(const std::wstring& program,
                                     const std::vector<std::vector<std::wstring>>& argumentLists,
                                     DWORD timeoutMilliseconds = 120000);

// The folder of the test executable, where the programs are built.
std::wstring BinFolder();

// Lines without their line ends; no empty last line.
std::vector<std::string> SplitLines(const std::string& text);

// UTF-8 of a wide text, for comparing with captured output.
std::string Utf8(const std::wstring& text);

}  // namespace testsupport
