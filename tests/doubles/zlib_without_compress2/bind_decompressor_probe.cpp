// Binds the decompressor as the component does, from its own executable's
// folder, where the zlib1.dll without compress2 lies. A process of its own
// is needed: once a process has loaded the real zlib1.dll, Wine hands that
// module out again for any path ending in the same name.
// Exit code: the binding's result when it failed and nothing stayed bound;
// 1 when the library was bound; 2 when a failed binding left a decoder.

#include <windows.h>

#include "transfer/pack_decoder.h"

int wmain() {
  const HRESULT hr = BindDecompressor();
  if (SUCCEEDED(hr)) return 1;
  if (DecodeFile(L"no.pack", L"no", 0) != E_NOINTERFACE) return 2;
  return static_cast<int>(hr);
}
