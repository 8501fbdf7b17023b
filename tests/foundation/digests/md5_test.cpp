/*
 * Checks the MD5 digest against known values, first with each message in a single Update and then
 * cut into chunks. One table of messages and digests serves both tests, so a digest that depends
 * on how the input was split shows up against the same expected text. The remaining tests cover a
 * long input, reuse through Reset, empty updates and the hex text form.
 */
#include "foundation/digests/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Md5Hex(const std::string& message) {
  checksum::Md5 md5;
  md5.Update(message.data(), message.size());
  return md5.FinishHex();
}

// Padding adds one byte and an eight-byte length to 64-byte blocks: 55 + 1 + 8 fills exactly one
// block, while 56 bytes already need a second.
struct Md5Case {
  std::string message;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5, and lengths around the padding
// boundaries (the message length lands in the same or the next block).
const Md5Case kMd5Cases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    {std::string(127, 'a'), "020406e1d05cdc2aa287641f7ae2cc39"},
    {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
    {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
};

TEST(Md5, KnownDigestsInOneUpdate) {
  for (const auto& c : kMd5Cases) EXPECT_EQ(c.digest, Md5Hex(c.message)) << "length " << c.message.size();
}

// The web file feeds whatever chunk sizes the transfer delivers; every split
// of the message must give the same digest.
TEST(Md5, AnySplitOfTheInputGivesTheSameDigest) {
  // Sizes on both sides of the 64-byte block make updates end just short of, on and just past a
  // block boundary.
  const std::size_t chunkSizes[] = {1, 3, 7, 55, 63, 64, 65, 100};
  for (const auto& c : kMd5Cases) {
    for (std::size_t chunk : chunkSizes) {
      checksum::Md5 md5;
      // For the empty message the loop body never runs, so the digest is taken with no Update at
      // all.
      for (std::size_t at = 0; at < c.message.size(); at += chunk) {
        // The last piece may be shorter: 65 bytes in chunks of 64 go in as 64 and then 1.
        const std::size_t n = c.message.size() - at < chunk ? c.message.size() - at : chunk;
        md5.Update(c.message.data() + at, n);
      }
      EXPECT_EQ(c.digest, md5.FinishHex()) << "length " << c.message.size() << ", chunks of " << chunk;
    }
  }
}

TEST(Md5, AMillionBytesInKilobyteChunks) {
  const std::string kilobyte(1000, 'a');
  checksum::Md5 md5;
  // 1000 is 15 blocks of 64 and 40 bytes over, so successive updates start at differing places
  // within a block.
  for (int i = 0; i < 1000; ++i) md5.Update(kilobyte.data(), kilobyte.size());
  EXPECT_EQ("7707d6ae4e027c70eea2a935c2296f21", md5.FinishHex());
}

TEST(Md5, ResetStartsTheEmptyMessageAgain) {
  checksum::Md5 md5;
  md5.Update("abc", 3);
  // The three bytes fed so far do not fill a block; Reset has to drop them as well as the running
  // state.
  md5.Reset();
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", md5.FinishHex());
  // Here Reset follows a finished digest, and the object must be ready for a new message.
  md5.Reset();
  md5.Update("abc", 3);
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", md5.FinishHex());
}

TEST(Md5, ZeroLengthUpdatesChangeNothing) {
  checksum::Md5 md5;
  md5.Update("ab", 2);
  // A null pointer is accepted when the length is 0, even with a block partly filled.
  md5.Update(nullptr, 0);
  md5.Update("c", 1);
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", md5.FinishHex());
}

TEST(Md5, HexIsLowerCaseAndZeroPadded) {
  // 0x00 and 0x0F need a leading zero to keep two digits per byte, and 0xA0 and 0xFF show the
  // letter case.
  const unsigned char bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
  EXPECT_EQ("000fa0ff", checksum::ToHex(bytes, sizeof(bytes)));
}

}  // namespace
