// Any text evaluated as a condition or action expression. Every call goes to
// a dispatcher that answers from a fixed table, extremes included, so the
// arithmetic meets infinities and tiny values; a rollout call also goes
// through the bucket's pure part, with its arguments as the parser gives
// them. Faults in the text may only come out as ConditionError; anything
// else escaping, a crash or a hang is a finding.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "manifest/condition_evaluator.h"
#include "manifest/condition_lexer.h"
#include "manifest/rollout_bucket.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool FixedValues(const std::string& name, const std::vector<std::string>& arguments, double* result, void*) {
  static const double kValues[] = {0.0, 1.0, -1.0, 0.00005, 4294967295.0, std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity()};
  fuzzcheck::Require(!name.empty() && *result == 0.0, "a call has a name and a cleared result");
  if (name == "rollout" && arguments.size() == 2) {
    std::uint32_t hundredths = 0;
    const std::wstring percent(arguments[0].begin(), arguments[0].end());
    if (rollout::ParsePercent(percent, &hundredths)) {
      fuzzcheck::Require(hundredths <= rollout::kBuckets, "a percent is at most 100");
      std::uint32_t back = 0;
      fuzzcheck::Require(rollout::ParsePercent(rollout::FormatPercent(hundredths), &back) && back == hundredths,
                         "a percent reads back as written");
    }
    const std::uint32_t bucket = rollout::BucketOf(rollout::MachineNumber{}, arguments[1]);
    fuzzcheck::Require(bucket < rollout::kBuckets, "a bucket lies below 10,000");
    *result = rollout::Inside(bucket, hundredths) ? 1.0 : 0.0;
    return true;
  }
  *result = kValues[(name.size() + arguments.size()) % (sizeof kValues / sizeof kValues[0])];
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    (void)condition::EvaluateExpression(text, FixedValues);
  } catch (const condition::ConditionError& error) {
    fuzzcheck::Require(!error.message().empty(), "an error has a message");
  }
  try {
    (void)condition::EvaluateConditionNarrow(text, condition::DispatchNoFunctions);
  } catch (const condition::ConditionError&) {
  }

  // The lexer on its own, with and without signs glued to numbers.
  for (bool glueSign : {false, true}) {
    condition::Lexer lexer(text);
    bool ended = false;
    try {
      // Every token takes at least one character.
      for (std::size_t tokens = 0; tokens <= size && !ended; ++tokens) {
        lexer.Next(glueSign);
        const condition::Token& token = lexer.current();
        fuzzcheck::Require(token.start <= size, "a token starts inside the text");
        fuzzcheck::Require(token.kind != condition::TokenKind::kNone, "every token has a kind");
        ended = token.kind == condition::TokenKind::kEnd;
        (void)lexer.RestFromCurrent();
      }
    } catch (const condition::ConditionError&) {
      ended = true;
    }
    fuzzcheck::Require(ended, "the lexer reaches the end");
  }
  return 0;
}
