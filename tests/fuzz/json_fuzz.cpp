// Any text parsed as a JSON document. What parses must write back to a text
// that parses to an equal tree, compact and indented alike, and the second
// compact writing must give the same text as the first. The archive walk
// that reads the run-state file runs over whatever was parsed, and text
// stored through the archive reads back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/formats/json_archive.h"
#include "foundation/formats/json_document.h"
#include "foundation/formats/json_value.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/wide_text.h"

namespace {

using fuzzcheck::Require;

// Compares two trees by content and recurses into containers. The types are compared first, so the
// typed views dereferenced below exist on both sides.
bool Equal(const ZrJson::Value& a, const ZrJson::Value& b) {
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case ZrJson::kTypeBool:
      return a.AsBool()->GetBool() == b.AsBool()->GetBool();
    case ZrJson::kTypeLong:
      return a.AsLong()->GetNumber() == b.AsLong()->GetNumber();
    case ZrJson::kTypeString:
      return a.AsString()->GetText() == b.AsString()->GetText();
    case ZrJson::kTypeArray: {
      const ZrJson::ValueArray& left = *a.AsArray();
      const ZrJson::ValueArray& right = *b.AsArray();
      // Equal counts are needed before the loop, since GetAt gives null past the end and the
      // result is dereferenced.
      if (left.GetCount() != right.GetCount()) return false;
      for (std::size_t i = 0; i < left.GetCount(); ++i) {
        if (!Equal(*left.GetAt(i), *right.GetAt(i))) return false;
      }
      return true;
    }
    case ZrJson::kTypeObject: {
      const auto& left = a.AsObject()->GetMembers();
      const auto& right = b.AsObject()->GetMembers();
      if (left.size() != right.size()) return false;
      // Both member lists are walked in step, which works because members are kept in name order
      // and not in the order they were added. The sizes are equal, so testing one iterator for the
      // end is enough.
      for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
        if (l->first != r->first || !Equal(*l->second, *r->second)) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

// Every value knows its container and where it stands in it; the strings
// met on the way are collected for the archive round trip.
void CheckLinks(const ZrJson::Value& value, std::vector<std::wstring>& strings) {
  // The typed accessors give null for a value of another type, so this chain doubles as the choice
  // by type. Values that are neither text nor container have nothing further to check.
  if (const ZrJson::ValueString* text = value.AsString()) {
    // At most eight strings are kept, which bounds the work of the archive round trip for large
    // inputs.
    if (strings.size() < 8) strings.push_back(text->GetText());
  } else if (const ZrJson::ValueArray* array = value.AsArray()) {
    for (std::size_t i = 0; i < array->GetCount(); ++i) {
      const ZrJson::Value* element = array->GetAt(i);
      Require(element != nullptr && element->GetContainer() == &value && element->GetIndex() == i,
              "array element knows its place");
      CheckLinks(*element, strings);
    }
    // The index equal to the count must give null and not read past the storage.
    Require(array->GetAt(array->GetCount()) == nullptr, "nothing past an array's end");
  } else if (const ZrJson::ValueObject* object = value.AsObject()) {
    for (const auto& member : object->GetMembers()) {
      Require(member.second->GetContainer() == &value && member.second->GetName() != nullptr &&
                  *member.second->GetName() == member.first,
              "member knows its name");
      // Pointers are compared, so the lookup must give the very value stored under the name and
      // not an equal one elsewhere.
      Require(object->Find(member.first) == member.second.get(), "member found by name");
      CheckLinks(*member.second, strings);
    }
  }
}

std::wstring Write(const ZrJson::Value& value, bool pretty) {
  std::wstring text;
  value.Write(text, pretty, 0, 4);
  return text;
}

// The walk that loads the run-state file, on any document.
void WalkRunState(const std::wstring& text) {
  ZrJson::JsonArchive archive;
  // The result is ignored on purpose: after a failed parse the walk meets a document without a
  // root and has to cope with that too.
  archive.GetDocument().Parse(text);
  static const wchar_t* const kRecords[] = {L"m_LastMessage", L"m_LastQuick", L"m_LastSlow"};
  try {
    archive.BeginLoad();
    // Each Enter is matched by a Leave, so the walk is back at the root before the next record:
    // two fields, each entered and left, inside one record.
    for (const wchar_t* record : kRecords) {
      archive.Enter(record);
      archive.Enter(L"dwLowDateTime");
      (void)archive.GetString();
      archive.Leave();
      archive.Enter(L"dwHighDateTime");
      (void)archive.GetString();
      archive.Leave();
      archive.Leave();
      // A failure may be recorded without an exception from the call itself. Throwing here ends
      // the walk after that record, through the same handler as the archive's own exceptions.
      if (archive.IsFailed()) throw ZrXDX::CXdxException();
    }
  } catch (const ZrXDX::CXdxException&) {
    Require(archive.IsFailed(), "the archive throws only once failed");
  }
}

// What the archive stores as text comes back as the same text.
void StoreAndReload(const std::vector<std::wstring>& strings) {
  static const wchar_t* const kMembers[] = {L"strTitle", L"strHint", L"strDetailUrl"};
  ZrJson::JsonArchive store;
  store.BeginStore();
  for (std::size_t i = 0; i < strings.size(); ++i) {
    // The strings are spread over three members, with the running number as the inner name. String
    // 3 goes to "3" under strTitle, beside "0", so entering strTitle again must keep what it
    // already holds.
    store.Enter(kMembers[i % 3]);
    store.Enter(std::to_wstring(i));
    store.SetString(strings[i]);
    store.Leave();
    store.Leave();
  }
  ZrJson::JsonArchive load;
  // With no strings collected, the text that BeginStore alone leads to must still parse.
  Require(load.GetDocument().Parse(store.GetDocument().ToText()) == 1, "stored text parses");
  load.BeginLoad();
  for (std::size_t i = 0; i < strings.size(); ++i) {
    load.Enter(kMembers[i % 3]);
    load.Enter(std::to_wstring(i));
    Require(load.GetString() == strings[i], "stored string reads back");
    load.Leave();
    load.Leave();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = fuzztext::FromUtf8(data, size);
  // Runs before the parse below is judged, so malformed texts reach the archive as well.
  WalkRunState(text);
  ZrJson::Document document;
  if (document.Parse(text) == 0) {
    Require(document.GetRoot() == nullptr && document.GetError().code != 0, "a failed parse says why");
    return 0;
  }
  // The reference points into document, which stays unchanged from here on.
  const ZrJson::Value& root = *document.GetRoot();
  Require(root.GetType() != ZrJson::kTypeNull && root.GetContainer() == nullptr, "root is a value of its own");
  std::vector<std::wstring> strings;
  CheckLinks(root, strings);

  const std::wstring first = document.ToText();
  ZrJson::Document again;
  Require(again.Parse(first) == 1, "written text parses");
  Require(Equal(root, *again.GetRoot()), "written text parses to an equal tree");
  // The trees are equal already; this also requires that writing is stable, with the same order
  // and escapes the second time.
  Require(again.ToText() == first, "second writing gives the same text");

  ZrJson::Document pretty;
  Require(pretty.Parse(Write(root, true)) == 1, "indented text parses");
  Require(Equal(root, *pretty.GetRoot()), "indented text parses to an equal tree");

  try {
    StoreAndReload(strings);
  } catch (const ZrXDX::CXdxException&) {
    // Strings taken from a parsed document must be storable, so an exception here counts as a
    // failed property and stops the run.
    Require(false, "storing never fails");
  }
  return 0;
}
