#include "release/release_checks.h"

#include <windows.h>

#include "foundation/base/ascii.h"
#include "foundation/base/text.h"
#include "manifest/condition_evaluator.h"
#include "manifest/condition_lexer.h"
#include "manifest/manifest_names.h"
#include "transfer/url_check.h"

namespace release {

namespace {

bool CountCall(const std::string&, const std::vector<std::string>&, double* result, void* user) {
  ++*static_cast<int*>(user);
  *result = 0.0;
  return true;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names followed by "(" outside string literals: the calls as written.
int WrittenCalls(const std::string& text) {
  int calls = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t close = text.find('"', i + 1);
      i = close == std::string::npos ? text.size() : close + 1;
    } else if (IsDigit(c)) {
      while (i < text.size() && (IsDigit(text[i]) || IsLetter(text[i]) || text[i] == '.')) ++i;
    } else if (IsLetter(c)) {
      while (i < text.size() && (IsDigit(text[i]) || IsLetter(text[i]) || text[i] == '_')) ++i;
      std::size_t next = i;
      while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
      if (next < text.size() && text[next] == '(') ++calls;
    } else {
      ++i;
    }
  }
  return calls;
}

}  // namespace

std::wstring ConditionProblem(const std::wstring& expression) {
  std::string narrow;
  try {
    narrow = text::ToNarrow(expression, text::kThreadAnsi);
  } catch (...) {
    return L"the expression has characters outside this machine's ANSI code page";
  }
  int calls = 0;
  try {
    condition::EvaluateExpression(narrow, CountCall, &calls);
  } catch (const condition::ConditionError& error) {
    const std::string message = error.what();
    if (message == "Divide by zero") return std::wstring();
    try {
      return L"the component's parser refuses it: " + text::ToWide(message, text::kThreadAnsi);
    } catch (...) {
      return L"the component's parser refuses it";
    }
  }
  // The parser gives up a call whose arguments are not words separated by
  // commas up to ")" and lets it count as 0, without an error.
  if (calls < WrittenCalls(narrow)) {
    return L"the component's parser abandons a function call in it, which then counts as 0: check the call's "
           L"quotes, commas and closing parenthesis";
  }
  return std::wstring();
}

std::wstring TargetPathProblem(const std::wstring& path) { return manifest::PathProblem(path); }

std::wstring UrlProblem(const std::wstring& url) {
  const std::wstring lower = ascii::ToLower(url);
  if (lower.compare(0, 7, L"http://") != 0 && lower.compare(0, 8, L"https://") != 0) {
    return L"the URL is neither http:// nor https://";
  }
  const transfer::UrlParts split = transfer::SplitUrl(url.c_str());
  if (!split.valid) return L"the URL cannot be split, or its host or path is longer than 260 characters";
  const transfer::UrlParts accepted = transfer::SplitAcceptedUrl(url.c_str());
  if (!accepted.valid) {
    return L"the host " + split.host + L" lies outside the update service's accepted domains";
  }
  return std::wstring();
}

}  // namespace release
