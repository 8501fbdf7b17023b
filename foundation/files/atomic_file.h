#pragma once
// Writing a file so that a failure or a crash at any moment leaves it whole:
// with its earlier content or with all of the new one, never a part. The new
// content goes into a fresh temporary file beside the target, is flushed to
// the disk, and then takes the target's place in one rename.

#include <windows.h>

#include <functional>
#include <string>

namespace atomic_file {

// write fills the temporary file at the path it is given (created empty in
// the target's folder, which must exist, under a name no other writer uses)
// and answers whether it succeeded. Returns 0 when target now holds the new
// content, else the system error (ERROR_WRITE_FAULT when write failed without
// one); the temporary file is gone either way.
DWORD Replace(const std::wstring& target, const std::function<bool(const std::wstring& temporary)>& write);

// The same with the bytes as the new content.
DWORD ReplaceWithBytes(const std::wstring& target, const std::string& bytes);

}  // namespace atomic_file
