#pragma once
// The folders that the program set's own records (its journal, its record
// for the restart) may name, and so the folders a recovery or a check after
// the restart may change anything in: the product's (program folder,
// component folder, data root) and the work folder. A set the component
// replaced lies there; a record that names anything else, or a path that
// is not plain (contained_path.h), was not written by the component.

#include <string>
#include <vector>

namespace engine {

// The first of paths that lies outside those folders; empty when none does.
std::wstring FirstPathOutside(const std::vector<std::wstring>& paths);

}  // namespace engine
