/*
 * Checks the incremental SHA-256 against known digests. One table of messages feeds two tests,
 * first hashed in a single call and then in chunks through Update and Finish. Hex turns each
 * binary digest into text that can be compared with the table. A last test covers a long input and
 * reuse of an object after Reset.
 */
#include "foundation/digests/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives two lower-case digits for each byte, high half first: 0xe3 becomes 'e' (14) and then '3'.
// The table's digests must be lower case too, since they are compared as text.
std::string Hex(const checksum::Sha256::Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

struct Sha256Case {
  std::string message;
  const char* digest;
};

// The examples of FIPS 180-4 and lengths around the padding boundaries (the
// bit count lands in the same block or the next one).
const Sha256Case kSha256Cases[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(57, 'a'), "f13b2d724659eb3bf47f2dd6af1accc87b81f09f59f2b75e5c0bed6589dfe8c6"},
    {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    {std::string(128, 'a'), "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
    {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
};

// Padding adds a 0x80 byte and an 8-byte bit count. A message of 55 bytes just fits one 64-byte
// block (55 + 1 + 8 = 64), and 119 just fits two; 56 and 120 each need one block more.
TEST(Sha256, KnownDigestsInOneUpdate) {
  for (const auto& c : kSha256Cases) {
    EXPECT_EQ(c.digest, Hex(checksum::Sha256Of(c.message.data(), c.message.size()))) << "length " << c.message.size();
  }
}

// Files are hashed in buffers of whatever size a read returns: every split
// of the message gives the same digest.
TEST(Sha256, AnySplitOfTheInputGivesTheSameDigest) {
  // Sizes below, at and above the 64-byte block. Chunks of 100 leave 36 bytes over after the first
  // block, which the next call must complete.
  const std::size_t chunkSizes[] = {1, 3, 7, 55, 63, 64, 65, 100};
  for (const auto& c : kSha256Cases) {
    for (std::size_t chunk : chunkSizes) {
      checksum::Sha256 sha;
      for (std::size_t at = 0; at < c.message.size(); at += chunk) {
        // The last chunk is whatever remains: 120 bytes in chunks of 100 give 100 and then 20. An
        // empty message never enters the loop, so Finish alone must give its digest.
        const std::size_t n = c.message.size() - at < chunk ? c.message.size() - at : chunk;
        sha.Update(c.message.data() + at, n);
      }
      EXPECT_EQ(c.digest, Hex(sha.Finish())) << "length " << c.message.size() << ", chunks of " << chunk;
    }
  }
}

TEST(Sha256, AMillionBytesAndAResetBetweenMessages) {
  const std::string kilobyte(1000, 'a');
  checksum::Sha256 sha;
  // Leaves three bytes of an unfinished block behind, which Reset has to drop along with the
  // length counted so far.
  sha.Update("abc", 3);
  sha.Reset();
  for (int i = 0; i < 1000; ++i) sha.Update(kilobyte.data(), kilobyte.size());
  // A null pointer with no bytes is a valid call and must not change the digest.
  sha.Update(nullptr, 0);
  EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", Hex(sha.Finish()));
}

}  // namespace
