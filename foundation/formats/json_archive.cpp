// The member-by-member walk over a document.

#include "foundation/formats/json_archive.h"

#include <memory>

namespace ZrJson {

// The root's handle has no container, which is what makes SetString leave the root alone. Loading
// from an empty document still pushes a handle, with a null value, so the first Enter fails with
// 1, not 3.
void JsonArchive::Begin(bool storing) {
  failed_ = false;
  failCode_ = 0;
  stack_.clear();
  storing_ = storing;
  if (storing) document_.SetRoot(std::make_unique<ValueObject>());
  stack_.emplace_back(nullptr, document_.GetRoot());
}

void JsonArchive::BeginLoad() { Begin(false); }

void JsonArchive::BeginStore() { Begin(true); }

void JsonArchive::Fail(std::int32_t code) {
  failed_ = true;
  failCode_ = code;
  throw ZrXDX::CXdxException();
}

Handle& JsonArchive::Current() {
  // A failed walk stays failed, with its first code, until it is begun anew.
  if (failed_) throw ZrXDX::CXdxException();
  if (stack_.empty()) Fail(kArchiveNoCurrent);
  return stack_.back();
}

void JsonArchive::Enter(const std::wstring& name) {
  // A reference into the stack: emplace_back may move the handles, so any repointing has to come
  // before it.
  Handle& current = Current();
  Value* value = current.GetValue();

  if (!storing_) {
    ValueObject* object = value ? value->AsObject() : nullptr;
    Value* member = object ? object->Find(name) : nullptr;
    if (member == nullptr) Fail(kArchiveMemberMissing);
    stack_.emplace_back(object, member);
    return;
  }

  ValueObject* object = value ? value->AsObject() : nullptr;
  if (value != nullptr && object == nullptr) {
    // A scalar stored here before becomes the object that holds the member.
    Value* replacement = value->ReplaceInContainer(std::make_unique<ValueObject>());
    if (replacement != nullptr) {
      // The replacement destroyed the old value, so the handle must be repointed before it is read
      // again.
      current = Handle(current.GetContainer(), replacement);
      object = replacement->AsObject();
    }
  }
  // The empty handle keeps Enter and Leave paired; a deeper Enter finds no value and lands here
  // again.
  if (object == nullptr) {
    // Nowhere to store: the walk goes on, and what it stores is lost.
    stack_.emplace_back();
    return;
  }
  Value* member = object->Find(name);
  // The null is a placeholder for the next call to replace: entering a, then b, and storing x
  // yields {"a":{"b":"x"}}.
  if (member == nullptr) member = object->Set(name, std::make_unique<ValueNull>());
  stack_.emplace_back(object, member);
}

void JsonArchive::Leave() {
  // Called only for its checks: with an empty stack it fails with 3 before pop_back can run.
  Current();
  stack_.pop_back();
}

void JsonArchive::SetString(const std::wstring& text) {
  Handle& current = Current();
  Value* value = current.GetValue();
  if (current.GetContainer() == nullptr || value == nullptr) return;
  ValueString* string = value->AsString();
  if (string == nullptr) {
    Value* replacement = value->ReplaceInContainer(std::make_unique<ValueString>());
    if (replacement == nullptr) return;
    current = Handle(current.GetContainer(), replacement);
    string = replacement->AsString();
  }
  string->SetText(text);
}

std::wstring JsonArchive::GetString() {
  const Value* value = Current().GetValue();
  const ValueString* string = value ? value->AsString() : nullptr;
  // A value of another type, such as a number, reads as empty text without failing the walk.
  return string ? string->GetText() : std::wstring();
}

}  // namespace ZrJson
