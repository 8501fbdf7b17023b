#pragma once
// The tree of a JSON document: typed values that a container owns, and
// handles that point at a value and the container holding it without owning
// either. Numbers are signed 32-bit integers only; there is no fraction.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZrJson {

// Stored type codes; 6 is not used and 0 stands for no value at all.
enum TypeCode : std::int32_t {
  kTypeNone = 0,
  kTypeNull = 1,
  kTypeObject = 2,
  kTypeBool = 3,
  kTypeString = 4,
  kTypeLong = 5,
  kTypeArray = 7,
};

class Reader;
class Value;
class ValueArray;
class ValueBool;
class ValueLong;
class ValueObject;
class ValueString;

// Designates a value and the object or array holding it (null for a root).
// Copying a handle copies the two pointers; nothing is owned or freed.
class Handle {
 public:
  Handle() noexcept = default;
  Handle(Value* container, Value* value) noexcept : container_(container), value_(value) {}
  virtual ~Handle() = default;
  Handle(const Handle&) = default;
  Handle& operator=(const Handle&) = default;

  Value* GetContainer() const noexcept { return container_; }
  Value* GetValue() const noexcept { return value_; }
  // The designated value's type code, kTypeNone for an empty handle.
  TypeCode GetType() const noexcept;

 protected:
  Value* container_ = nullptr;
  Value* value_ = nullptr;
};

// A value is a handle on itself. Its container fills in where it stands: the
// index in an array or the member name in an object.
class Value : public Handle {
 public:
  ~Value() override = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  // Reads a value of this class at the reader's position and moves past it:
  // 1 when one was read, 0 when not (the reader's error may tell why).
  virtual int Read(Reader& reader) = 0;

  // Appends the value's text. pretty chooses the indented layout; indent is
  // the current indentation in blanks, step the blanks added per level.
  virtual void Write(std::wstring& out, bool pretty, int indent, int step) const = 0;

  std::size_t GetIndex() const noexcept { return index_; }      // in an array container
  const std::wstring* GetName() const noexcept { return name_; }  // in an object container, else null

  // Typed views: null when the value is of another class.
  ValueObject* AsObject() noexcept;
  ValueArray* AsArray() noexcept;
  ValueString* AsString() noexcept;
  ValueLong* AsLong() noexcept;
  ValueBool* AsBool() noexcept;
  const ValueObject* AsObject() const noexcept;
  const ValueArray* AsArray() const noexcept;
  const ValueString* AsString() const noexcept;
  const ValueLong* AsLong() const noexcept;
  const ValueBool* AsBool() const noexcept;

  // Puts replacement where this value stands in its container, which
  // destroys this value. Returns the replacement, now owned by the container;
  // a value without a container cannot be replaced and gives null (the
  // replacement is then dropped).
  Value* ReplaceInContainer(std::unique_ptr<Value> replacement);

 protected:
  explicit Value(TypeCode type) noexcept : Handle(nullptr, this), type_(type) {}

 private:
  friend class Handle;
  friend class ValueArray;
  friend class ValueObject;
  void AttachTo(Value* container, std::size_t index, const std::wstring* name) noexcept {
    container_ = container;
    index_ = index;
    name_ = name;
  }

  TypeCode type_;
  std::size_t index_ = 0;
  const std::wstring* name_ = nullptr;
};

inline TypeCode Handle::GetType() const noexcept { return value_ ? value_->type_ : kTypeNone; }

class ValueNull : public Value {
 public:
  ValueNull() noexcept : Value(kTypeNull) {}
  int Read(Reader& reader) override;
  void Write(std::wstring& out, bool pretty, int indent, int step) const override;
};

class ValueBool : public Value {
 public:
  explicit ValueBool(bool value = false) noexcept : Value(kTypeBool), value_(value) {}
  int Read(Reader& reader) override;
  void Write(std::wstring& out, bool pretty, int indent, int step) const override;

  bool GetBool() const noexcept { return value_; }
  void SetBool(bool value) noexcept { value_ = value; }

 private:
  bool value_;
};

class ValueLong : public Value {
 public:
  explicit ValueLong(std::int32_t value = 0) noexcept : Value(kTypeLong), value_(value) {}
  int Read(Reader& reader) override;
  void Write(std::wstring& out, bool pretty, int indent, int step) const override;

  std::int32_t GetNumber() const noexcept { return value_; }
  void SetNumber(std::int32_t value) noexcept { value_ = value; }

 private:
  std::int32_t value_;
};

class ValueString : public Value {
 public:
  ValueString() : Value(kTypeString) {}
  explicit ValueString(std::wstring text) : Value(kTypeString), text_(std::move(text)) {}
  int Read(Reader& reader) override;
  void Write(std::wstring& out, bool pretty, int indent, int step) const override;

  const std::wstring& GetText() const noexcept { return text_; }
  void SetText(std::wstring text) { text_ = std::move(text); }

 private:
  std::wstring text_;
};

class ValueArray : public Value {
 public:
  ValueArray() noexcept : Value(kTypeArray) {}
  int Read(Reader& reader) override;
  void Write(std::wstring& out, bool pretty, int indent, int step) const override;

  std::size_t GetCount() const noexcept { return elements_.size(); }
  Value* GetAt(std::size_t index) const noexcept;  // null past the end

  // Takes ownership and returns the stored element (null for a null input).
  Value* Append(std::unique_ptr<Value> element);
  // Destroys the element at index and stores the new one there; null when
  // the index is past the end or element is null (nothing changes then).
  Value* Replace(std::size_t index, std::unique_ptr<Value> element);

 private:
  bool HoldsContainer() const noexcept;

  std::vector<std::unique_ptr<Value>> elements_;
};

// Names compare code unit by code unit, whatever the width of wchar_t.
struct CodeUnitLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const noexcept;
};

class ValueObject : public Value {
 public:
  using Members = std::map<std::wstring, std::unique_ptr<Value>, CodeUnitLess>;

  ValueObject() noexcept : Value(kTypeObject) {}
  int Read(Reader& reader) override;
  void Write(std::wstring& out, bool pretty, int indent, int step) const override;

  std::size_t GetCount() const noexcept { return members_.size(); }
  Value* Find(const std::wstring& name) const noexcept;  // null when missing
  // Members in name order.
  const Members& GetMembers() const noexcept { return members_; }

  // Stores value under name; an earlier value of that name is destroyed.
  // Returns the stored value (null for a null input, nothing changes then).
  Value* Set(const std::wstring& name, std::unique_ptr<Value> value);

 private:
  Members members_;
};

}  // namespace ZrJson
