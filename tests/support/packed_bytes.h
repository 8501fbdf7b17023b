#pragma once
// Packs bytes as the update server does (zlib's compress, through the real
// zlib1.dll beside the tests), for tests that serve packs.

#include <gtest/gtest.h>

#include <string>

#include "foundation/base/win_module.h"
#include "foundation/files/path_string.h"
#include "product/product_folders.h"
#include "transfer/zlib_api.h"

namespace testsupport {

inline std::string Packed(const std::string& bytes) {
  WinMod::CWinModule zlib1;
  zlib1.Load(path::Join(folders::HostFolder(), L"zlib1.dll").c_str());
  const auto compress = zlib1.ProcAs<zlib::CompressFn>("compress");
  EXPECT_NE(nullptr, compress) << "zlib1.dll beside the tests";
  if (compress == nullptr) return {};
  unsigned long size = static_cast<unsigned long>(bytes.size() + bytes.size() / 1000 + 64);
  std::string packed(size, '\0');
  EXPECT_EQ(zlib::kOk, compress(reinterpret_cast<unsigned char*>(&packed[0]), &size,
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<unsigned long>(bytes.size())));
  packed.resize(size);
  return packed;
}

}  // namespace testsupport
