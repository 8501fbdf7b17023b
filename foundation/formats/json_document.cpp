// Parsing a whole text into a document and writing it back.

#include "foundation/formats/json_document.h"

#include <cwchar>
#include <utility>

namespace ZrJson {
namespace {

using RootFactory = std::unique_ptr<Value> (*)();

template <typename Class>
std::unique_ptr<Value> Make() {
  return std::make_unique<Class>();
}

// The classes a root may have, in the order they are tried. Booleans and
// integers do not skip white space, so they must start at the first
// character; null is not among them.
constexpr RootFactory kRootClasses[] = {
    &Make<ValueBool>, &Make<ValueLong>, &Make<ValueString>, &Make<ValueArray>, &Make<ValueObject>,
};

}  // namespace

int Document::Parse(const wchar_t* text, std::size_t length) {
  Clear();
  for (const RootFactory make : kRootClasses) {
    Reader reader(text, length);
    std::unique_ptr<Value> candidate = make();
    if (candidate->Read(reader)) {
      SetRoot(std::move(candidate));
      return 1;
    }
    error_ = reader.GetError();
  }
  return 0;
}

int Document::Parse(const wchar_t* text) { return Parse(text, text ? std::wcslen(text) : 0); }

std::wstring Document::ToText() const {
  std::wstring text;
  if (root_) root_->Write(text, false, 0, 4);
  return text;
}

Value* Document::SetRoot(std::unique_ptr<Value> root) noexcept {
  root_ = std::move(root);
  value_ = root_.get();
  return value_;
}

}  // namespace ZrJson
