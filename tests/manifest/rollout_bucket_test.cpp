// The rollout bucket: its definition pinned by known answers, the PERCENT
// argument, and the distribution over many machines. Pure: runs natively
// and under Wine.

#include "manifest/rollout_bucket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

rollout::MachineNumber Counting() {
  rollout::MachineNumber machine;
  for (std::size_t i = 0; i < machine.size(); ++i) machine[i] = static_cast<std::uint8_t>(i);
  return machine;
}

// The README's definition, computed independently:
//   int.from_bytes(sha256(bytes(range(16)) + salt).digest(), "big") % 10000
TEST(RolloutBucket, IsTheDigestOfNumberAndSaltModuloTenThousand) {
  EXPECT_EQ(4874u, rollout::BucketOf(Counting(), "r42"));
  EXPECT_EQ(6241u, rollout::BucketOf(Counting(), ""));
  EXPECT_EQ(2818u, rollout::BucketOf(Counting(), "L\xC3\xBCmen"));
  EXPECT_EQ(1973u, rollout::BucketOf(rollout::MachineNumber{}, "r42"));
}

TEST(RolloutBucket, PercentTakesUpToTwoDecimalsAndAtMostAHundred) {
  struct Case {
    const wchar_t* text;
    bool ok;
    std::uint32_t hundredths;
  };
  const Case cases[] = {
      {L"10", true, 1000},    {L"0.01", true, 1},      {L"12.5", true, 1250}, {L"12.25", true, 1225},
      {L"100", true, 10000},  {L"100.00", true, 10000}, {L"0", true, 0},       {L"007", true, 700},
      {L"0000000000000000000010", true, 1000},
      {L"", false, 0},        {L"100.01", false, 0},   {L"101", false, 0},    {L"4294967306", false, 0},
      {L"1.234", false, 0},   {L"1.", false, 0},       {L".5", false, 0},     {L"-1", false, 0},
      {L"+1", false, 0},      {L"1e1", false, 0},      {L" 1", false, 0},     {L"1 ", false, 0},
      {L"10%", false, 0},     {L"1,5", false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t hundredths = 12345;
    EXPECT_EQ(c.ok, rollout::ParsePercent(c.text, &hundredths)) << ::testing::PrintToString(std::wstring(c.text));
    if (c.ok) {
      EXPECT_EQ(c.hundredths, hundredths);
    }
  }
  for (std::uint32_t h : {0u, 1u, 10u, 50u, 99u, 100u, 1225u, 9999u, 10000u}) {
    std::uint32_t back = 0;
    EXPECT_TRUE(rollout::ParsePercent(rollout::FormatPercent(h), &back)) << h;
    EXPECT_EQ(h, back);
  }
  EXPECT_EQ(L"0.5", rollout::FormatPercent(50));
  EXPECT_EQ(L"4,213", rollout::FormatBucket(4213));
  EXPECT_EQ(L"999", rollout::FormatBucket(999));
  EXPECT_EQ(L"0", rollout::FormatBucket(0));
}

// 100,000 machine numbers from a fixed generator (splitmix64), so a run
// repeats exactly: the stand-in for the system generator's random values.
std::vector<rollout::MachineNumber> Machines(std::size_t count) {
  std::uint64_t state = 0x0123456789ABCDEFull;
  const auto next = [&state] {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  std::vector<rollout::MachineNumber> machines(count);
  for (rollout::MachineNumber& machine : machines) {
    for (int half = 0; half < 2; ++half) {
      const std::uint64_t word = next();
      for (int i = 0; i < 8; ++i) machine[half * 8 + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
  }
  return machines;
}

std::vector<std::uint32_t> Buckets(const std::vector<rollout::MachineNumber>& machines, const std::string& salt) {
  std::vector<std::uint32_t> buckets;
  buckets.reserve(machines.size());
  for (const rollout::MachineNumber& machine : machines) buckets.push_back(rollout::BucketOf(machine, salt));
  return buckets;
}

class RolloutDistribution : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::vector<rollout::MachineNumber> machines = Machines(kMachines);
    first_ = new std::vector<std::uint32_t>(Buckets(machines, "r42"));
    second_ = new std::vector<std::uint32_t>(Buckets(machines, "r43"));
  }
  static void TearDownTestSuite() {
    delete first_;
    delete second_;
  }

  static constexpr std::size_t kMachines = 100000;
  static std::vector<std::uint32_t>* first_;
  static std::vector<std::uint32_t>* second_;
};

std::vector<std::uint32_t>* RolloutDistribution::first_ = nullptr;
std::vector<std::uint32_t>* RolloutDistribution::second_ = nullptr;

// Counts per 1% (100 buckets each), against the uniform 1,000: the
// chi-square statistic with 99 degrees of freedom stays below 134.64, its
// upper 1% point.
TEST_F(RolloutDistribution, EachPercentHoldsItsShare) {
  for (const std::vector<std::uint32_t>* buckets : {first_, second_}) {
    std::vector<double> counts(100, 0.0);
    for (std::uint32_t bucket : *buckets) {
      ASSERT_LT(bucket, rollout::kBuckets);
      counts[bucket / 100] += 1.0;
    }
    const double expected = static_cast<double>(kMachines) / 100.0;
    double chiSquare = 0.0;
    for (double count : counts) chiSquare += (count - expected) * (count - expected) / expected;
    std::printf("chi-square per 1%% over %zu machines (salt %s): %.2f (1%% critical value 134.64)\n", kMachines,
                buckets == first_ ? "r42" : "r43", chiSquare);
    EXPECT_LT(chiSquare, 134.64);
  }
}

// A machine inside at one percent is inside at every larger one with the
// same salt, and the share inside follows the percent.
TEST_F(RolloutDistribution, WideningWithTheSameSaltKeepsEveryMachine) {
  const std::uint32_t steps[] = {1, 100, 1000, 5000, 9999, 10000};  // 0.01%, 1%, 10%, 50%, 99.99%, 100%
  for (std::size_t s = 0; s + 1 < sizeof(steps) / sizeof(steps[0]); ++s) {
    std::size_t inside = 0;
    for (std::uint32_t bucket : *first_) {
      if (!rollout::Inside(bucket, steps[s])) continue;
      ++inside;
      ASSERT_TRUE(rollout::Inside(bucket, steps[s + 1])) << "dropped when widening from " << steps[s];
    }
    const double expected = static_cast<double>(kMachines) * steps[s] / rollout::kBuckets;
    // Five standard deviations of the binomial count.
    EXPECT_NEAR(expected, static_cast<double>(inside), 5.0 * std::sqrt(expected) + 1.0) << steps[s];
  }
  for (std::uint32_t bucket : *first_) ASSERT_TRUE(rollout::Inside(bucket, 10000));
}

// Another salt picks other machines: the buckets are uncorrelated, and the
// first 10% of both salts share about 1% of the machines.
TEST_F(RolloutDistribution, AnotherSaltIsIndependent) {
  double meanA = 0, meanB = 0;
  for (std::size_t i = 0; i < kMachines; ++i) {
    meanA += (*first_)[i];
    meanB += (*second_)[i];
  }
  meanA /= kMachines;
  meanB /= kMachines;
  double covariance = 0, varianceA = 0, varianceB = 0;
  std::size_t both = 0;
  for (std::size_t i = 0; i < kMachines; ++i) {
    const double a = (*first_)[i] - meanA;
    const double b = (*second_)[i] - meanB;
    covariance += a * b;
    varianceA += a * a;
    varianceB += b * b;
    if (rollout::Inside((*first_)[i], 1000) && rollout::Inside((*second_)[i], 1000)) ++both;
  }
  const double correlation = covariance / std::sqrt(varianceA * varianceB);
  std::printf("correlation of the buckets of salts r42 and r43: %.4f; inside the first 10%% of both: %zu of %zu\n",
              correlation, both, kMachines);
  // About 4.7 standard deviations of the correlation of independent samples.
  EXPECT_LT(std::fabs(correlation), 0.015);
  EXPECT_NEAR(1000.0, static_cast<double>(both), 5.0 * std::sqrt(1000.0));
}

}  // namespace
