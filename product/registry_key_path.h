#pragma once
// Product registry keys of a partner build live under the partner's own
// product segment. Every product key path (the channel key, the engine key,
// the key of installed library versions) is rewritten before it is opened.

#include <string>

namespace keypath {

constexpr wchar_t kDefaultProductSegment[] = L"\\Orbil\\";

// The product segment: the partner library's answer to string id 12, or
// "\Orbil\" without a library or with an empty answer. Determined on first
// use and kept for the process.
std::wstring ProductSegment();

// keyPath lower-cased, with every "\Orbil\" (whatever its capitals) replaced
// by the product segment. "Software\Orbil\Coop" becomes "software\Orbil\coop"
// in the plain product.
std::wstring RewriteKeyPath(const std::wstring& keyPath);

// The same rewriting with a given segment.
std::wstring RewriteKeyPathWith(const std::wstring& keyPath, const std::wstring& segment);

// Tests only: the next use determines the product segment again.
void ForgetProductSegmentForTest();

}  // namespace keypath
