#pragma once
// The times a signed release carries in [main]: "signed", when it was
// signed, and "expires", after which a component built for signed releases
// refuses it (product/release_expiry.h). Both UTC, "2025-06-15T12:00:00Z".

#include <cstdint>
#include <string>

namespace release {

// Empty when text is an --expires value: a number of days or hours from the
// signing ("14d", "36h"; from one hour to ten years), or a UTC time.
std::wstring ExpiresProblem(const std::wstring& text);

// The expiry an --expires value gives for a release signed at signedAt;
// false with the reason when it is none, or not after signedAt.
bool ExpiresAt(const std::wstring& text, std::uint64_t signedAt, std::uint64_t* expires, std::wstring* problem);

// "in 14 days", "3 days ago", "in 5 hours": the distance from now to time,
// for people.
std::wstring Distance(std::uint64_t now, std::uint64_t time);

}  // namespace release
