/*
 * Runs programs for the tests and gives back their exit code, output and error text. StartChild
 * sends both streams to files in a temporary folder of the child's own, and FinishChild waits,
 * ends the child if the deadline passes, and then reads the files. Files, unlike pipes, need no
 * reader while the child runs, so much output cannot block it. RunChild does both steps for one
 * child; RunChildren starts all of them before it waits for the first.
 */
#include "tests/support/child_process.h"

#include <memory>

#include "foundation/base/handles.h"
#include "foundation/base/text.h"
#include "foundation/files/path_string.h"
#include "tests/support/temp_folder.h"

namespace testsupport {
namespace {

// The quoting the C runtime undoes: backslashes double only before a quote.
std::wstring Quote(const std::wstring& argument) {
  // An empty argument must be quoted or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Doubled backslashes plus one to escape the quote: one backslash before a quote becomes 1 * 2
    // + 1 = 3.
    if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
    else quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes stand before the closing quote, so they double too; otherwise the last
  // would escape it.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// The TRUE makes the handle inheritable, without which the child could not write to it.
handles::UniqueFile InheritableFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  return handles::UniqueFile(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

// Blank lines are kept, but a final newline adds none: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

std::vector<std::string> ChildResult::OutLines() const { return SplitLines(out); }
std::vector<std::string> ChildResult::ErrLines() const { return SplitLines(err); }

std::string Utf8(const std::wstring& text) { return text::ToNarrow(text, text::kUtf8); }

std::wstring BinFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  path::RemoveLastElement(folder);
  return folder;
}

namespace {

// One child on its way: its process, and the files its output goes to.
struct StartedChild {
  // Held by pointer, so the folder stays put when a StartedChild moves into RunChildren's vector.
  std::unique_ptr<TempFolder> capture = std::make_unique<TempFolder>();
  // Empty if the process could not be started; FinishChild then returns the result with the error
  // text as it is.
  handles::UniqueHandle process;
  ChildResult result;
};

StartedChild StartChild(const std::wstring& program, const std::vector<std::wstring>& arguments,
                        const std::wstring& folder) {
  StartedChild child;
  handles::UniqueFile out = InheritableFile(child.capture->Child(L"out.txt"));
  handles::UniqueFile err = InheritableFile(child.capture->Child(L"err.txt"));
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  // Reading from NUL ends at once, so a child that asks for input does not hang.
  handles::UniqueFile in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, 0, nullptr));
  std::wstring commandLine = Quote(program);
  for (const std::wstring& argument : arguments) commandLine += L" " + Quote(argument);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write to the command line, so it gets the string's own buffer. The TRUE
  // lets the child inherit the three handles; this process closes its own on return.
  if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    child.result.err = "CreateProcess failed: " + std::to_string(::GetLastError());
    return child;
  }
  child.process.reset(process.hProcess);
  handles::UniqueHandle threadHandle(process.hThread);
  return child;
}

// Waits until the child ends, or ends it at the deadline (a tick count).
ChildResult FinishChild(StartedChild& child, ULONGLONG deadline) {
  if (child.process) {
    const ULONGLONG now = ::GetTickCount64();
    // The times are unsigned: past the deadline, a plain subtraction would wrap to a huge wait.
    // With 0 left, a child that has already ended still counts as finished.
    const DWORD left = deadline > now ? static_cast<DWORD>(deadline - now) : 0;
    if (::WaitForSingleObject(child.process.get(), left) == WAIT_OBJECT_0) {
      child.result.finished = true;
    } else {
      ::TerminateProcess(child.process.get(), 0xDEAD);
      ::WaitForSingleObject(child.process.get(), 10000);
    }
    ::GetExitCodeProcess(child.process.get(), &child.result.exitCode);
    // Read only after the wait, when the child has written what it will.
    child.result.out = ReadFileBytes(child.capture->Child(L"out.txt"));
    child.result.err = ReadFileBytes(child.capture->Child(L"err.txt"));
  }
  return child.result;
}

}  // namespace

ChildResult RunChild(const std::wstring& program, const std::vector<std::wstring>& arguments,
                     const std::wstring& folder, DWORD timeoutMilliseconds) {
  StartedChild child = StartChild(program, arguments, folder);
  return FinishChild(child, ::GetTickCount64() + timeoutMilliseconds);
}

std::vector<ChildResult> RunChildren(const std::wstring& program,
                                     const std::vector<std::vector<std::wstring>>& argumentLists,
                                     DWORD timeoutMilliseconds) {
  std::vector<StartedChild> started;
  for (const std::vector<std::wstring>& arguments : argumentLists) {
    started.push_back(StartChild(program, arguments, std::wstring()));
  }
  // One deadline for all: three children with 10 seconds share those 10 and do not get 30. The
  // results keep the order of argumentLists.
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMilliseconds;
  std::vector<ChildResult> results;
  for (StartedChild& child : started) results.push_back(FinishChild(child, deadline));
  return results;
}

}  // namespace testsupport
