#pragma once
// The machine number: a random 128-bit value from the system's generator,
// made the first time a rollout asks for it and kept in
// HKEY_LOCAL_MACHINE\SOFTWARE\Orbil\Rollout, value "MachineNumber" (16 bytes,
// REG_BINARY; the key path is rewritten for partner builds). It says nothing
// about the machine or its users: it is never derived from hardware or user
// data, never sent anywhere and never logged. Outside the program and data
// folders, so reinstalling the product keeps it, and with it every bucket.

#include <array>
#include <cstdint>

namespace machine_number {

using Number = std::array<std::uint8_t, 16>;

constexpr wchar_t kKey[] = L"SOFTWARE\\Orbil\\Rollout";
constexpr wchar_t kValue[] = L"MachineNumber";

// The stored number, or a new one made and stored now. False when there is
// none to rely on: the registry can neither give one nor keep a new one (a
// process without the rights to HKLM), or the generator fails. A number
// that could not be kept would give the machine new buckets at every start
// and so, in time, put it inside every rollout; such a machine counts as
// outside instead. Either answer is kept for the life of the process, so
// all of a run's rollout checks decide alike; the first failure is logged.
bool Get(Number* number);

// The number Get would answer, without making one (a dry run writes
// nothing): the process's answer when it has one, else the stored number.
bool Peek(Number* number);

// Tests only: the answer of Get and Peek from now on, a number or (null)
// none; ForgetForTest drops any answer, so that the next Get reads the
// registry again.
void SetForTest(const Number* number);
void ForgetForTest();

}  // namespace machine_number
