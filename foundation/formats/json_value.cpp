// Ownership and placement of values in their containers. Reading and
// writing live in json_reader.cpp and json_writer.cpp.

#include "foundation/formats/json_value.h"

#include <utility>

namespace ZrJson {

// Each typed view checks the stored type code, so a cast never lands on a
// value of another class.
ValueObject* Value::AsObject() noexcept { return type_ == kTypeObject ? static_cast<ValueObject*>(this) : nullptr; }
ValueArray* Value::AsArray() noexcept { return type_ == kTypeArray ? static_cast<ValueArray*>(this) : nullptr; }
ValueString* Value::AsString() noexcept { return type_ == kTypeString ? static_cast<ValueString*>(this) : nullptr; }
ValueLong* Value::AsLong() noexcept { return type_ == kTypeLong ? static_cast<ValueLong*>(this) : nullptr; }
ValueBool* Value::AsBool() noexcept { return type_ == kTypeBool ? static_cast<ValueBool*>(this) : nullptr; }

const ValueObject* Value::AsObject() const noexcept { return const_cast<Value*>(this)->AsObject(); }
const ValueArray* Value::AsArray() const noexcept { return const_cast<Value*>(this)->AsArray(); }
const ValueString* Value::AsString() const noexcept { return const_cast<Value*>(this)->AsString(); }
const ValueLong* Value::AsLong() const noexcept { return const_cast<Value*>(this)->AsLong(); }
const ValueBool* Value::AsBool() const noexcept { return const_cast<Value*>(this)->AsBool(); }

Value* Value::ReplaceInContainer(std::unique_ptr<Value> replacement) {
  if (container_ == nullptr || !replacement) return nullptr;
  // Both calls destroy this value: nothing of it may be touched afterwards.
  if (ValueArray* array = container_->AsArray()) return array->Replace(index_, std::move(replacement));
  if (ValueObject* object = container_->AsObject()) {
    const std::wstring name = *name_;
    return object->Set(name, std::move(replacement));
  }
  return nullptr;
}

Value* ValueArray::GetAt(std::size_t index) const noexcept {
  return index < elements_.size() ? elements_[index].get() : nullptr;
}

Value* ValueArray::Append(std::unique_ptr<Value> element) {
  if (!element) return nullptr;
  elements_.push_back(std::move(element));
  Value* stored = elements_.back().get();
  stored->AttachTo(this, elements_.size() - 1, nullptr);
  return stored;
}

Value* ValueArray::Replace(std::size_t index, std::unique_ptr<Value> element) {
  if (!element || index >= elements_.size()) return nullptr;
  element->AttachTo(this, index, nullptr);
  elements_[index] = std::move(element);
  return elements_[index].get();
}

bool ValueArray::HoldsContainer() const noexcept {
  for (const auto& element : elements_) {
    const TypeCode type = element->GetType();
    if (type == kTypeArray || type == kTypeObject) return true;
  }
  return false;
}

bool CodeUnitLess::operator()(const std::wstring& a, const std::wstring& b) const noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<std::uint32_t>(a[i]);
    const auto cb = static_cast<std::uint32_t>(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

Value* ValueObject::Find(const std::wstring& name) const noexcept {
  const auto found = members_.find(name);
  return found == members_.end() ? nullptr : found->second.get();
}

Value* ValueObject::Set(const std::wstring& name, std::unique_ptr<Value> value) {
  if (!value) return nullptr;
  auto found = members_.find(name);
  if (found == members_.end()) found = members_.emplace(name, nullptr).first;
  // The map node keeps its key in place for its whole life, so the value
  // may point at it as its position.
  value->AttachTo(this, 0, &found->first);
  found->second = std::move(value);
  return found->second.get();
}

}  // namespace ZrJson
