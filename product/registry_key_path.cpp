#include "product/registry_key_path.h"

#include <mutex>

#include "foundation/base/ascii.h"
#include "product/partner_library.h"

namespace keypath {
namespace {

struct SegmentState {
  std::mutex mutex;
  bool known = false;
  std::wstring segment;
};

SegmentState& State() {
  static SegmentState state;
  return state;
}

}  // namespace

std::wstring ProductSegment() {
  SegmentState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  if (!state.known) {
    std::wstring answer;
    if (!partner::QueryPartnerString(partner::kProductSegmentId, &answer) || answer.empty()) {
      answer = kDefaultProductSegment;
    }
    state.segment = answer;
    state.known = true;
  }
  return state.segment;
}

std::wstring RewriteKeyPathWith(const std::wstring& keyPath, const std::wstring& segment) {
  // The separator appended for the search lets a path that ends in the
  // segment's name ("Software\Orbil") match as well.
  std::wstring path = keyPath;
  const bool appended = path.empty() || path.back() != L'\\';
  if (appended) path += L'\\';
  // Letters A to Z only: the locale's rules would fold more (and differently
  // from one machine to the next) than the registry's own names need.
  path = ascii::ToLower(path);

  const std::wstring lowerDefault = ascii::ToLower(std::wstring(kDefaultProductSegment));
  // The search resumes after each inserted segment, so a segment that itself
  // contains "\Orbil\" is not replaced again.
  for (std::size_t at = path.find(lowerDefault); at != std::wstring::npos;
       at = path.find(lowerDefault, at + segment.size())) {
    path.replace(at, lowerDefault.size(), segment);
  }

  if (appended && !path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring RewriteKeyPath(const std::wstring& keyPath) { return RewriteKeyPathWith(keyPath, ProductSegment()); }

void ForgetProductSegmentForTest() {
  SegmentState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.known = false;
  state.segment.clear();
}

}  // namespace keypath
