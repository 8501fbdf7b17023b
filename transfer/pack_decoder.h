#pragma once
// Pack files: one zlib stream holding a whole file, named after the target
// with ".pack" appended. zlib is bound at run time from "zlib1.dll" in the
// host executable's folder.

#include <windows.h>

#include <string>

// 0 when the decompressor is bound (now or before), else a failure code.
HRESULT BindDecompressor();

// Frees the library; a later DecodeFile fails until it is bound again.
HRESULT ReleaseDecompressor();

// Decodes packPath into targetPath; expectedSize 0 means the size is not known.
HRESULT DecodeFile(const std::wstring& packPath, const std::wstring& targetPath, DWORD expectedSize);

// Decodes a pack held in memory (read once, with foundation/files/whole_file.h,
// so that its signature is checked and its text decoded and walked from
// that one reading); expectedSize 0 means the size is not known.
HRESULT DecodeBytes(const std::string& pack, DWORD expectedSize, std::string* decoded);
