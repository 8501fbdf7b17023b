#pragma once
// Walks a document member by member with one sequence of calls for both
// directions: a load pass reads values out of the document, a store pass
// builds the same shape into a fresh one.
//
// Callers run each walk inside a handler for ZrXDX::CXdxException. For each
// member they call Enter(name), the member's own sequence, then Leave(), and
// after each Leave() they check IsFailed() and throw the exception
// themselves when it is set. Whatever was read or stored before a failure
// stays. Once failed, every operation but BeginLoad and BeginStore throws.
//
// The stack points into the document's tree: changing the document other
// than through the archive needs a new BeginLoad or BeginStore.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/xdx_exception.h"
#include "foundation/formats/json_document.h"
#include "foundation/formats/json_value.h"

namespace ZrJson {

// Failure codes of the walk.
constexpr std::int32_t kArchiveMemberMissing = 1;  // load pass: no such member
constexpr std::int32_t kArchiveNoCurrent = 3;      // no current value: empty stack

class JsonArchive {
 public:
  JsonArchive() = default;
  JsonArchive(const JsonArchive&) = delete;
  JsonArchive& operator=(const JsonArchive&) = delete;

  // The document walked: load a file into it before BeginLoad, save it after
  // a store pass.
  Document& GetDocument() noexcept { return document_; }
  const Document& GetDocument() const noexcept { return document_; }

  // Start a pass with the root as the current value. A store pass first
  // gives the document a new empty object as its root.
  void BeginLoad();
  void BeginStore();

  // Makes the member name of the current value current. Load pass: it must
  // exist in an object (else failure 1). Store pass: a current value that
  // is no object is first replaced by an empty one, and a missing member is
  // created as null; without a current value, what is stored below it is
  // lost.
  void Enter(const std::wstring& name);
  // Goes back to the value that was current before the last Enter.
  void Leave();

  // Makes the current value a string with this text (it must stand in a
  // container; the root is never replaced).
  void SetString(const std::wstring& text);
  // The current value's text when it is a string, else the empty text.
  std::wstring GetString();

  // Records the failure and throws ZrXDX::CXdxException.
  [[noreturn]] void Fail(std::int32_t code);

  bool IsFailed() const noexcept { return failed_; }
  std::int32_t GetFailCode() const noexcept { return failCode_; }
  bool IsStoring() const noexcept { return storing_; }

 private:
  void Begin(bool storing);
  // Throws when failed before; the current handle, failing with 3 when the
  // stack is empty.
  Handle& Current();

  std::vector<Handle> stack_;  // the last one is current
  Document document_;
  bool storing_ = false;
  bool failed_ = false;
  std::int32_t failCode_ = 0;
};

}  // namespace ZrJson
