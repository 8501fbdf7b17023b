#pragma once
// A JSON document: owns one tree of values, parses it from wide text and
// writes it back. The file functions are the Windows half (json_file.cpp);
// everything else builds and runs on any host.
//
// Running out of memory while building values raises std::bad_alloc, which
// the component's interface boundary turns into 0x8007000E.

#include <memory>
#include <string>

#include "foundation/formats/json_reader.h"
#include "foundation/formats/json_value.h"

namespace ZrJson {

// A handle with no container whose value is the root.
class Document : public Handle {
 public:
  Document() noexcept = default;
  ~Document() override = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Drops the former root, then tries the whole text as a boolean, an
  // integer, a string, an array and an object, in that order and each from
  // the start. The first class that reads becomes the root: 1. When none
  // does: 0, the document stays empty and GetError() holds the object try's
  // error. A null root is never accepted, and text after the root is not
  // looked at. The error is only meaningful after a result of 0: a later
  // try that succeeds leaves the error of the try before it.
  int Parse(const wchar_t* text, std::size_t length);
  int Parse(const std::wstring& text) { return Parse(text.data(), text.size()); }
  int Parse(const wchar_t* text);  // up to the terminating zero; null reads as empty

  // The root written compactly; the empty text without a root.
  std::wstring ToText() const;

  // Reads the file (by its byte order mark: UTF-8, UTF-16 little-endian, or
  // else the thread's ANSI code page) and parses it: 1 or 0. A file that
  // cannot be opened or read gives 0 and leaves the document as it was.
  int LoadFile(const wchar_t* path);

  // Creates the path's folders, then writes ToText() as UTF-8 with a byte
  // order mark into a new file, replacing any earlier one: 1 when written.
  // An empty document leaves an empty file and gives 0.
  int SaveFile(const wchar_t* path) const;

  Value* GetRoot() const noexcept { return root_.get(); }
  // Takes ownership of root (null empties the document) and returns it.
  Value* SetRoot(std::unique_ptr<Value> root) noexcept;
  void Clear() noexcept { SetRoot(nullptr); }

  const Error& GetError() const noexcept { return error_; }

 private:
  std::unique_ptr<Value> root_;
  Error error_;
};

}  // namespace ZrJson
