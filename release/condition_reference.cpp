/*
 * Builds the Markdown by walking the function table and then the verb table, one row per entry in
 * table order.
 */
#include "release/condition_reference.h"

#include "foundation/base/text.h"
#include "manifest/action_verbs.h"
#include "manifest/condition_functions.h"

namespace release {

std::wstring ConditionReference() {
  // The tables' narrow texts are taken as UTF-8; a verb's name is already wide and is appended
  // without conversion.
  const auto wide = [](const char* narrow) { return text::ToWide(narrow, text::kUtf8); };
  std::wstring text = L"| function | arguments | what it tests |\n|---|---|---|\n";
  for (const auto& entry : condition::ConditionFunctionTable()) {
    text += L"| `" + wide(entry.name) + L"` | " + wide(entry.arguments) + L" | " + wide(entry.reads) + L" |\n";
  }
  text += L"\n| act's verb | the call | what it does |\n|---|---|---|\n";
  for (const auto& verb : condition::ActionVerbTable()) {
    text += L"| `" + std::wstring(verb.name) + L"` | `" + wide(verb.call) + L"` | " + wide(verb.does) + L" |\n";
  }
  return text;
}

}  // namespace release
