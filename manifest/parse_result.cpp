/*
 * The three lookups of a parse result share one template that searches a map without inserting.
 */
#include "manifest/parse_result.h"

namespace manifest {
namespace {

template <typename Map>
const typename Map::mapped_type* FindIn(const Map& map, const std::wstring& key) {
  const auto found = map.find(key);
  // The pointer refers into the map itself, so it lasts only as long as that record does.
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

const ActionRecord* ParseResult::FindAction(const std::wstring& fileName) const { return FindIn(actions, fileName); }

const std::wstring* ParseResult::FindCombine(const std::wstring& targetName) const {
  return FindIn(combines, targetName);
}

const std::wstring* ParseResult::FindNotify(const std::wstring& fileName) const { return FindIn(notifies, fileName); }

}  // namespace manifest
