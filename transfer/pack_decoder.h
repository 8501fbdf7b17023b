#pragma once
// Pack files: one zlib stream holding a whole file, named after the target
// with ".pack" appended. zlib is bound at run time from "zlib1.dll" in the
// host executable's folder.

#include <windows.h>

#include <cstdint>
#include <string>

// What one pack may hold. A file whose manifest gives its size decodes into
// that size and its pack is at most what zlib makes of that many bytes; one
// of unknown size, and a manifest, decode up to a limit of their own.
struct PackLimits {
  DWORD expectedSize = 0;         // the decoded size; 0 when not known
  std::uint64_t maxDecoded = 0;   // the most an unknown size may decode to
  std::uint64_t maxPackBytes = 0; // the most bytes the pack itself may have

  // A file of the manifest (expectedSize 0: its size is not known).
  static PackLimits ForFile(DWORD expectedSize);
  // A manifest pack: ORBIL_MANIFEST_PACK_MAX_BYTES and ORBIL_MANIFEST_MAX_BYTES.
  static PackLimits ForManifest();
};

// 0 when the decompressor is bound (now or before), else a failure code.
HRESULT BindDecompressor();

// Frees the library; a later DecodeFile fails until it is bound again.
HRESULT ReleaseDecompressor();

// Decodes packPath into targetPath within limits. A pack larger than its
// limit is not read, and a stream that holds more than the limits allow is
// decoded no further (both E_FAIL, the second with the log line of a wrong
// size).
HRESULT DecodeFile(const std::wstring& packPath, const std::wstring& targetPath, const PackLimits& limits);

// The same for a file: expectedSize 0 means the size is not known.
HRESULT DecodeFile(const std::wstring& packPath, const std::wstring& targetPath, DWORD expectedSize);

// Decodes the packSize bytes of a pack held in memory into targetPath
// within limits, as DecodeFile decodes a pack file (the log names the pack
// as targetPath followed by ".pack").
HRESULT DecodeBytesToFile(const unsigned char* pack, DWORD packSize, const std::wstring& targetPath,
                          const PackLimits& limits);

// Decodes a pack held in memory (read once, with foundation/files/whole_file.h,
// so that its signature is checked and its text decoded and walked from
// that one reading) within limits, as DecodeFile does; name is the decoded
// file's name for the log line of a stream that holds too much. A pack over
// its limits, or a stream that holds more than they allow, gives E_FAIL;
// one that is no zlib stream, or not of the expected size, undecodable.
HRESULT DecodeBytes(const std::string& pack, const PackLimits& limits, std::string* decoded, const std::wstring& name,
                    HRESULT undecodable = E_FAIL);
