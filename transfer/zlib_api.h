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

// zlib's z_stream as zlib1.dll lays it out (zlib 1.2 and later, 32-bit
// pointers and uLong): for the release tool, which writes large packs
// chunk by chunk rather than holding a file in memory.
struct Stream {
  const unsigned char* nextIn = nullptr;
  unsigned int availIn = 0;
  unsigned long totalIn = 0;
  unsigned char* nextOut = nullptr;
  unsigned int availOut = 0;
  unsigned long totalOut = 0;
  const char* message = nullptr;
  void* state = nullptr;
  void* allocate = nullptr;  // null: zlib's own
  void* release = nullptr;
  void* opaque = nullptr;
  int dataType = 0;
  unsigned long adler = 0;
  unsigned long reserved = 0;
};

using ZlibVersionFn = const char*(__cdecl*)();
using DeflateInit2Fn = int(__cdecl*)(Stream* stream, int level, int method, int windowBits, int memLevel,
                                     int strategy, const char* version, int streamSize);
using DeflateFn = int(__cdecl*)(Stream* stream, int flush);
using DeflateEndFn = int(__cdecl*)(Stream* stream);

// The streaming compressor of the bound library; all null when none is
// bound or the library lacks one of them (the decoder does not need it).
struct DeflateFunctions {
  ZlibVersionFn version = nullptr;
  DeflateInit2Fn init2 = nullptr;
  DeflateFn deflate = nullptr;
  DeflateEndFn end = nullptr;
};

constexpr int kStreamEnd = 1;     // Z_STREAM_END
constexpr int kNoFlush = 0;       // Z_NO_FLUSH
constexpr int kFinish = 4;        // Z_FINISH
constexpr int kDeflated = 8;      // Z_DEFLATED
constexpr int kWindowBits = 15;   // what compress2 uses
constexpr int kMemoryLevel = 8;   // likewise
constexpr int kDefaultStrategy = 0;

// The results the decoder tells apart, as the decode loop spells them.
constexpr int kOk = packinflate::kZlibOk;
constexpr int kBufferTooSmall = packinflate::kZlibBufferTooSmall;

// Loads dllPath and binds "compress", "compress2" and "uncompress", unless a
// library is bound already (then 0 at once). When loading fails or any of
// the three is missing, nothing stays bound and the system error is
// returned as a result code. The streaming compressor ("zlibVersion",
// "deflateInit2_", "deflate", "deflateEnd") is bound when the library has
// it, and its absence fails nothing.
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

// The bound streaming compressor (see DeflateFunctions).
DeflateFunctions Deflate();

// The bound uncompress itself, whatever wrapper is set; a wrapper calls it.
UncompressFn BoundUncompress();

// Tests watch the decoder's calls by putting a wrapper in front of the bound
// uncompress; it is used only while a library is bound. Null removes it.
// Not exported from the DLL.
void SetUncompressWrapperForTest(UncompressFn wrapper);

}  // namespace zlib
