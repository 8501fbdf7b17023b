// Two of the three entry points the decompressor binds; both fail if called,
// because a library without compress2 must never be used.

extern "C" __declspec(dllexport) int __cdecl compress(unsigned char*, unsigned long*, const unsigned char*,
                                                      unsigned long) {
  return -2;  // Z_STREAM_ERROR
}

extern "C" __declspec(dllexport) int __cdecl uncompress(unsigned char*, unsigned long*, const unsigned char*,
                                                        unsigned long) {
  return -2;
}
