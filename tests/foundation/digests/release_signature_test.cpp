/*
 * Checks that a release signature is bound to one key, one URL path and one pack content. For each
 * fixture test, SetUp makes a key pair, writes a small pack file, digests the path together with
 * the file, and signs that digest. The tests then change one of these inputs and compare the
 * HRESULT of Verify. The digest itself is compared with the system's SHA-256, so the signature
 * tests rest on a digest that is checked separately.
 */
#include "foundation/digests/release_signature.h"

#include <bcrypt.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/digests/release_signing.h"
#include "tests/support/hresult_assert.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct SignedPathCase {
  // The URL is wide text while the expected path is narrow, because the path goes into the digest
  // as bytes.
  const wchar_t* url;
  const char* path;
};

class SignedPath : public ::testing::TestWithParam<SignedPathCase> {};

TEST_P(SignedPath, IsThePathWithoutSchemeHostOrQuery) {
  EXPECT_EQ(GetParam().path, release_signature::SignedPathOf(GetParam().url));
}

// The port, query and fragment are all dropped, and a URL that ends after its host gives "/". In
// the last row the first slash after the host stands inside the query, and the result "/y" starts
// there.
INSTANTIATE_TEST_SUITE_P(
    Table, SignedPath,
    ::testing::Values(SignedPathCase{L"https://update.orbil.com/orbil/quick.pack?pid=a&ver=1.0.0.0&oem=b",
                                     "/orbil/quick.pack"},
                      SignedPathCase{L"http://u.orbil.com:8080/orbil/slow.pack", "/orbil/slow.pack"},
                      SignedPathCase{L"http://u.orbil.com/a/b.pack#frag", "/a/b.pack"},
                      SignedPathCase{L"http://u.orbil.com", "/"},
                      SignedPathCase{L"http://u.orbil.com?x=/y", "/y"}));

TEST(ReleaseSignatureHex, ReadsBothCasesAndRefusesAnythingElse) {
  Bytes bytes;
  ASSERT_TRUE(release_signature::FromHex(L"00fFa1", &bytes));
  EXPECT_EQ((Bytes{0x00, 0xff, 0xa1}), bytes);
  EXPECT_EQ(L"00ffa1", release_signature::ToHex(bytes));
  // In turn: an odd number of digits, a letter past f, a 0x prefix, a blank between pairs and a
  // sign. Number parsers often accept the last three forms, so they are listed here.
  for (const wchar_t* bad : {L"0", L"0g", L"0x00", L"00 11", L"+1"}) {
    EXPECT_FALSE(release_signature::FromHex(bad, &bytes)) << bad;
  }
}

class ReleaseSignature : public ::testing::Test {
 protected:
  // The order matters: DigestOf reads the pack from disk, so the file must exist before it, and
  // Sign needs both the key and the digest. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_HR(S_OK, release_signature::GenerateKeyPair(&key_));
    pack_ = folder_.Child(L"quick.pack");
    // The length is given explicitly: 15 characters and the literal's closing zero make 16 bytes,
    // so the pack also holds a zero byte.
    testsupport::WriteFileBytes(pack_, std::string("x\x9c packed bytes", 16));
    ASSERT_HR(S_OK, release_signature::DigestOf("/orbil/quick.pack", pack_, &digest_));
    ASSERT_HR(S_OK, release_signature::Sign(key_, digest_, &signature_));
  }

  // Digests the pack as it is on disk now, not as SetUp saw it, so a test that rewrites the file
  // sees the change here. EXPECT_HR is used because an ASSERT cannot return from a function with a
  // result.
  HRESULT VerifyWith(const Bytes& point, const std::string& path, const Bytes& signature) {
    Bytes digest;
    EXPECT_HR(S_OK, release_signature::DigestOf(path, pack_, &digest));
    return release_signature::Verify(point, digest, signature);
  }

  testsupport::TempFolder folder_;
  release_signature::KeyPair key_;
  std::wstring pack_;
  Bytes digest_, signature_;
};

TEST_F(ReleaseSignature, KeysAndSignaturesHaveTheirFixedSizes) {
  EXPECT_EQ(64u, key_.publicPoint.size());
  EXPECT_EQ(32u, key_.privateScalar.size());
  EXPECT_EQ(32u, digest_.size());
  EXPECT_EQ(64u, signature_.size());
}

TEST_F(ReleaseSignature, VerifiesForItsKeyAndPathOnly) {
  EXPECT_HR(S_OK, VerifyWith(key_.publicPoint, "/orbil/quick.pack", signature_));

  // A pack signed for the quick check served as the slow one.
  EXPECT_HR(result::kSignatureInvalid, VerifyWith(key_.publicPoint, "/orbil/slow.pack", signature_));

  release_signature::KeyPair other;
  ASSERT_HR(S_OK, release_signature::GenerateKeyPair(&other));
  EXPECT_HR(result::kSignatureInvalid, VerifyWith(other.publicPoint, "/orbil/quick.pack", signature_));

  // One changed bit in the middle of the signature keeps its length right, so the refusal comes
  // from the check itself and not from a size test.
  Bytes flipped = signature_;
  flipped[17] ^= 0x01;
  EXPECT_HR(result::kSignatureInvalid, VerifyWith(key_.publicPoint, "/orbil/quick.pack", flipped));
}

TEST_F(ReleaseSignature, ATamperedPackDoesNotVerify) {
  // Same 16 bytes with only the last letter changed, so nothing but the content can tell the two
  // packs apart.
  testsupport::WriteFileBytes(pack_, std::string("x\x9c packed bytez", 16));
  EXPECT_HR(result::kSignatureInvalid, VerifyWith(key_.publicPoint, "/orbil/quick.pack", signature_));
}

TEST_F(ReleaseSignature, MalformedKeysAndSignaturesAreRefusedNotTrusted) {
  // One byte short of the 64 that a public point has.
  const Bytes shortKey(key_.publicPoint.begin(), key_.publicPoint.end() - 1);
  EXPECT_HR(result::kSignatureInvalid, release_signature::Verify(shortKey, digest_, signature_));
  EXPECT_HR(result::kSignatureInvalid, release_signature::Verify(Bytes(64, 0), digest_, signature_));
  EXPECT_HR(result::kSignatureInvalid, release_signature::Verify(key_.publicPoint, digest_, Bytes()));
  EXPECT_HR(result::kSignatureInvalid, release_signature::Verify(key_.publicPoint, digest_, Bytes(64, 0)));
  // The key and signature are good here. An empty digest must give the same result code as a bad
  // key or signature, so callers have one code to handle.
  EXPECT_HR(result::kSignatureInvalid, release_signature::Verify(key_.publicPoint, Bytes(), signature_));
}

// The digests are the component's own SHA-256; the system's must agree on
// the same bytes, for files that take one read and several.
TEST_F(ReleaseSignature, DigestsAgreeWithTheSystemsSha256) {
  const auto systemSha256 = [](const std::string& bytes) {
    handles::UniqueCryptAlgorithm algorithm;
    handles::UniqueCryptHash hash;
    Bytes digest(32);
    // BCryptHashData takes a pointer to non-const bytes, so it gets a copy of the input.
    std::string copy = bytes;
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptHashData(hash.get(), reinterpret_cast<PUCHAR>(&copy[0]),
                                                static_cast<ULONG>(copy.size()), 0)));
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptFinishHash(hash.get(), digest.data(), 32, 0)));
    return digest;
  };
  for (const std::size_t size : {std::size_t{1}, std::size_t{65536}, std::size_t{200003}}) {
    std::string bytes(size, '\0');
    // The second term keeps the pattern from repeating every 256 bytes: at i = 0 the byte is 0,
    // while at i = 256 the product's low byte is 0 again but 256 >> 7 makes it 2.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131u) ^ (i >> 7));
    const std::wstring file = folder_.Child(L"payload.bin");
    testsupport::WriteFileBytes(file, bytes);
    Bytes digest;
    ASSERT_HR(S_OK, release_signature::FileSha256(file, &digest));
    EXPECT_EQ(systemSha256(bytes), digest) << size << " bytes";
    ASSERT_HR(S_OK, release_signature::DigestOf("/orbil/quick.pack", file, &digest));
    // This fixes the digest's input: the path, one line feed, then the file's bytes. A signer that
    // joins them in another way produces signatures that do not verify.
    EXPECT_EQ(systemSha256("/orbil/quick.pack\n" + bytes), digest) << size << " bytes after the path";
  }
}

TEST_F(ReleaseSignature, AMissingPackFileIsItsSystemError) {
  Bytes digest;
  EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            release_signature::DigestOf("/p", folder_.Child(L"absent.pack"), &digest));
}

}  // namespace
