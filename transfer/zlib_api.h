#pragma once
// The zlib entry points, bound at run time from a "zlib1.dll". This is the
// only place that looks them up; everything else asks for the bound
// uncompress. Binding and release are serialised by one process-wide lock;
// the bound entry points may be read without it.

#include <windows.h>

#include <string>

#include "transfer/pack_inflate.h"

namespace zlib {

// zlib1.dll exports its functions with the C calling convention. uLongf is
// 32 bits wide on Windows.
using CompressFn = int(__cdecl*)(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                                 unsigned long sourceLen);
using Compress2Fn = int(__cdecl*)(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                                  unsigned long sourceLen, int level);
using UncompressFn = int(__cdecl*)(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                                   unsigned long sourceLen);

// The results the decoder tells apart, as the decode loop spells them.
constexpr int kOk = packinflate::kZlibOk;
constexpr int kBufferTooSmall = packinflate::kZlibBufferTooSmall;

// Loads dllPath and binds "compress", "compress2" and "uncompress", unless a
// library is bound already (then 0 at once). When loading fails or any of
// the three is missing, nothing stays bound and the system error is
// returned as a result code.
HRESULT Bind(const std::wstring& dllPath);

// Frees the library and clears the entry points.
void Release();

// Only while the DLL is unloaded by FreeLibrary: frees the lock and the
// record of the binding. A library still bound stays loaded; nothing here
// may be called afterwards.
void FreeBinding();

// The uncompress entry point to call, or null when none is bound.
UncompressFn Uncompress();

// The bound compress2, or null when none is bound. The component only
// decodes; the release tool writes its packs with the same library.
Compress2Fn Compress2();

// The bound uncompress itself, whatever wrapper is set; a wrapper calls it.
UncompressFn BoundUncompress();

// Tests watch the decoder's calls by putting a wrapper in front of the bound
// uncompress; it is used only while a library is bound. Null removes it.
// Not exported from the DLL.
void SetUncompressWrapperForTest(UncompressFn wrapper);

}  // namespace zlib
