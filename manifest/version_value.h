#pragma once
// Version values: four unsigned 16-bit parts a.b.c.d packed into 64 bits,
// a in the top 16 bits, compared as signed 64-bit integers.

#include <cstdint>
#include <string>

// Reads up to four decimal parts separated by "." as "%u.%u.%u.%u" reads
// them: reading stops at the first part that is not there, and missing parts
// are 0 ("1.2" is 1.2.0.0). A part above 65535 (a negative one included, as
// it wraps around) makes the whole value 0.0.0.0.
std::uint64_t ParseVersion(const std::wstring& text);

// The comparison operators of the condition functions: "<", "<=", ">",
// ">=", "=" and "==" (both equal), "!=". Anything else is kUnknown.
enum class CompareOperator { kUnknown, kLess, kLessEqual, kGreater, kGreaterEqual, kEqual, kNotEqual };

CompareOperator ParseCompareOperator(const std::wstring& text);

// left op right; false for kUnknown.
template <typename T>
bool ApplyCompareOperator(CompareOperator op, T left, T right) {
  switch (op) {
    case CompareOperator::kLess: return left < right;
    case CompareOperator::kLessEqual: return left <= right;
    case CompareOperator::kGreater: return left > right;
    case CompareOperator::kGreaterEqual: return left >= right;
    case CompareOperator::kEqual: return left == right;
    case CompareOperator::kNotEqual: return left != right;
    case CompareOperator::kUnknown: break;
  }
  return false;
}

// Versions compare as signed 64-bit integers, so a first part of 32768 or
// more is lower than 0.0.0.0.
bool CompareVersionValues(CompareOperator op, std::uint64_t installed, std::uint64_t given);
