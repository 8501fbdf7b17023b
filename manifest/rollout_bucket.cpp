/*
 * Maps a machine and a salt to a bucket, and converts percentages and buckets to and from text.
 * Percentages are held as whole hundredths, so 100% equals kBuckets and a bucket can be compared
 * with one directly, without floating point.
 */
#include "manifest/rollout_bucket.h"

#include "foundation/digests/sha256.h"

namespace rollout {

std::uint32_t BucketOf(const MachineNumber& machine, const std::string& saltUtf8) {
  checksum::Sha256 sha;
  sha.Update(machine.data(), machine.size());
  sha.Update(saltUtf8.data(), saltUtf8.size());
  const checksum::Sha256::Digest digest = sha.Finish();
  // The whole digest as one number, most significant byte first: reduced a
  // byte at a time, which never leaves 32 bits.
  std::uint32_t remainder = 0;
  // Bytes 1, 2, 3 give 1, then 258, then 66051 % 10000 = 6051. The largest intermediate value is
  // 9999 * 256 + 255 = 2,559,999.
  for (std::uint8_t b : digest) remainder = (remainder * 256u + b) % kBuckets;
  return remainder;
}

bool ParsePercent(const std::wstring& text, std::uint32_t* hundredths) {
  std::size_t i = 0;
  std::uint32_t whole = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    whole = whole * 10u + static_cast<std::uint32_t>(text[i] - L'0');
    if (whole > 100u) return false;  // before it can overflow, however many digits follow
  }
  if (i == 0) return false;
  std::uint32_t fraction = 0;
  if (i < text.size()) {
    if (text[i] != L'.') return false;
    ++i;
    const std::size_t start = i;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
      if (i - start >= 2) return false;
      fraction = fraction * 10u + static_cast<std::uint32_t>(text[i] - L'0');
    }
    // Refuses a point with no digit after it, and anything left over after the digits.
    if (i == start || i < text.size()) return false;
    // One decimal means tenths: "12.5" reads 5, which becomes 50, for 1250 in all.
    if (i - start == 1) fraction *= 10u;
  }
  const std::uint32_t value = whole * 100u + fraction;
  // Catches what the whole-number test lets through, such as "100.01", which is 10001.
  if (value > kBuckets) return false;
  *hundredths = value;
  return true;
}

std::wstring FormatPercent(std::uint32_t hundredths) {
  std::wstring text = std::to_wstring(hundredths / 100u);
  const std::uint32_t fraction = hundredths % 100u;
  if (fraction != 0) {
    text += L'.';
    text += static_cast<wchar_t>(L'0' + fraction / 10u);
    if (fraction % 10u != 0) text += static_cast<wchar_t>(L'0' + fraction % 10u);
  }
  return text;
}

std::wstring FormatBucket(std::uint32_t bucket) {
  const std::wstring digits = std::to_wstring(bucket);
  std::wstring text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += L',';
    text += digits[i];
  }
  return text;
}

}  // namespace rollout
