/*
 * Parses the operator text before anything else, then compares the two versions and logs the
 * outcome with the operator as it was passed in.
 */
#include "manifest/condition_function_compare.h"

#include "foundation/files/log_file.h"
#include "manifest/version_value.h"

int CompareVersion(std::uint64_t installed, const std::wstring& op, std::uint64_t given) {
  const CompareOperator parsed = ParseCompareOperator(op);
  if (parsed == CompareOperator::kUnknown) return 0;
  const int holds = CompareVersionValues(parsed, installed, given) ? 1 : 0;
  GetLog()->WriteLog(L"CompareVersion: -> %I64u %s %I64u = %d", installed, op.c_str(), given, holds);
  return holds;
}
