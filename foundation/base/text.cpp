/*
 * Converts text between code pages and UTF-16, formats it, trims it and folds its case. The
 * conversions and the formatting raise HresultError on failure, while UpperAsFileSystem hands its
 * input back. Lengths are passed explicitly to the system, so a zero inside counted text is
 * converted like any other character.
 */
#include "foundation/base/text.h"

#include <cwctype>
#include <vector>

#include "foundation/base/result.h"

namespace text {
namespace {

// Short texts convert on the stack; only longer ones touch the heap.
constexpr int kStackChars = 128;

[[noreturn]] void ThrowConversionError() {
  result::Throw(result::FailureFromLastError());
}

}  // namespace

// Null or empty input gives an empty string before the system is asked, because
// MultiByteToWideChar treats a length of 0 as an error.
std::wstring ToWide(const char* bytes, std::size_t count, UINT codePage) {
  if (bytes == nullptr) return std::wstring();
  const std::size_t length = count == std::string::npos ? std::char_traits<char>::length(bytes) : count;
  if (length == 0) return std::wstring();
  // The system takes the length as an int; a larger one would turn negative or wrap in the cast.
  if (length > static_cast<std::size_t>(INT_MAX)) result::Throw(E_INVALIDARG);
  const int inLength = static_cast<int>(length);

  wchar_t stackBuffer[kStackChars];
  int written = ::MultiByteToWideChar(codePage, 0, bytes, inLength, stackBuffer, kStackChars);
  if (written > 0) return std::wstring(stackBuffer, static_cast<std::size_t>(written));
  // Only a full stack buffer leads on to the heap. No terminator is written for a counted input,
  // so 128 ASCII bytes still fit and 129 take the measuring call below.
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) ThrowConversionError();

  const int needed = ::MultiByteToWideChar(codePage, 0, bytes, inLength, nullptr, 0);
  if (needed <= 0) ThrowConversionError();
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  written = ::MultiByteToWideChar(codePage, 0, bytes, inLength, &out[0], needed);
  if (written <= 0) ThrowConversionError();
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::wstring ToWide(const std::string& narrow, UINT codePage) {
  return ToWide(narrow.data(), narrow.size(), codePage);
}

std::string ToNarrow(const wchar_t* wide, std::size_t count, UINT codePage) {
  if (wide == nullptr) return std::string();
  const std::size_t length = count == std::wstring::npos ? std::char_traits<wchar_t>::length(wide) : count;
  if (length == 0) return std::string();
  if (length > static_cast<std::size_t>(INT_MAX)) result::Throw(E_INVALIDARG);
  const int inLength = static_cast<int>(length);

  char stackBuffer[kStackChars];
  // The limit counts output bytes: 100 characters of three UTF-8 bytes each need 300 and go to the
  // heap, though the input is shorter than the buffer.
  int written = ::WideCharToMultiByte(codePage, 0, wide, inLength, stackBuffer, kStackChars, nullptr, nullptr);
  if (written > 0) return std::string(stackBuffer, static_cast<std::size_t>(written));
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) ThrowConversionError();

  const int needed = ::WideCharToMultiByte(codePage, 0, wide, inLength, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) ThrowConversionError();
  std::string out(static_cast<std::size_t>(needed), '\0');
  written = ::WideCharToMultiByte(codePage, 0, wide, inLength, &out[0], needed, nullptr, nullptr);
  if (written <= 0) ThrowConversionError();
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string ToNarrow(const std::wstring& wide, UINT codePage) {
  return ToNarrow(wide.data(), wide.size(), codePage);
}

std::wstring FormatV(const wchar_t* format, va_list args) {
  if (format == nullptr) return std::wstring();
  // Measure first, then format into a buffer of exactly that size. The
  // underscore functions are the CRT's own, so "%s" means a wide string
  // whichever stdio flavour the compiler would pick for the plain names.
  va_list measure;
  // Measuring uses up a va_list, and args is still needed for the real pass. The copy is ended
  // before the length is checked, as the throw would skip it.
  va_copy(measure, args);
  const int length = ::_vscwprintf(format, measure);
  va_end(measure);
  if (length < 0) result::Throw(E_INVALIDARG);
  if (length == 0) return std::wstring();
  // The measured length leaves out the terminator: "abc" measures 3 and gets 4 places, and the
  // result takes 3.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int written = ::_vsnwprintf(buffer.data(), buffer.size(), format, args);
  if (written < 0) result::Throw(E_INVALIDARG);
  return std::wstring(buffer.data(), static_cast<std::size_t>(written));
}

std::wstring Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  // Ends the list also when FormatV throws.
  struct End {
    va_list& args;
    ~End() { va_end(args); }
  } end{args};
  return FormatV(format, args);
}

// Keeps the half-open range from begin to end: " a b " gives 1 to 4, so "a b". In all-blank text
// begin reaches end and the result is empty.
std::wstring Trim(const std::wstring& value) {
  std::size_t begin = 0;
  std::size_t end = value.size();
  while (begin < end && std::iswspace(value[begin])) ++begin;
  while (end > begin && std::iswspace(value[end - 1])) --end;
  return value.substr(begin, end - begin);
}

// Stops at capacity, counted in characters, so a buffer filled without a terminator is not read
// past its end.
std::wstring FromBuffer(const wchar_t* buffer, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && buffer[length] != L'\0') ++length;
  return std::wstring(buffer, length);
}

std::wstring UpperAsFileSystem(const std::wstring& text) {
  if (text.empty()) return text;
  std::wstring upper(text.size(), L'\0');
  const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(),
                                     static_cast<int>(text.size()), &upper[0], static_cast<int>(upper.size()),
                                     nullptr, nullptr, 0);
  // If the mapping fails the text keeps its case, so a comparison made with it then tells case
  // apart.
  if (length <= 0) return text;
  upper.resize(static_cast<std::size_t>(length));
  return upper;
}

}  // namespace text
