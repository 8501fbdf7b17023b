/*
 * Reads the policy values from one registry key into a MachinePolicies, checking the type and
 * content of each. ReadMachinePolicies opens the key, ReadAll fetches the values through a Reader,
 * and what is rejected goes to the ignored list, which LogIgnored turns into log lines. Two pieces
 * of process-wide state, each with its own mutex, sit beside this: the lines of the last read,
 * which prevent repeated logging, and the ring handed to TakeRolloutRing.
 * RolloutRingInForceDecides uses that ring once one has been taken and reads the policies afresh
 * until then.
 */
#include "product/machine_policies.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "foundation/base/handles.h"
#include "foundation/files/log_file.h"

namespace policy {
namespace {

// One registry value as it was found.
struct RawValue {
  bool present = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The first call learns type and size, the loop then fetches the data. Any failure other than a
// grown value ends the loop and reads as not present.
RawValue Query(HKEY key, const wchar_t* name) {
  RawValue raw;
  DWORD size = 0;
  LSTATUS status = ::RegQueryValueExW(key, name, nullptr, &raw.type, nullptr, &size);
  // A value that grows between the two calls is asked for again.
  for (int tries = 0; status == ERROR_SUCCESS && tries < 3; ++tries) {
    raw.data.resize(size);
    status = ::RegQueryValueExW(key, name, nullptr, &raw.type, raw.data.empty() ? nullptr : raw.data.data(), &size);
    if (status == ERROR_SUCCESS) {
      // The value may have shrunk since its size was asked for, so the buffer is cut to what was
      // really delivered.
      raw.data.resize(size);
      raw.present = true;
      return raw;
    }
    // The failed call has put the new size into size, so resetting the status lets the loop retry
    // with a larger buffer.
    if (status == ERROR_MORE_DATA) status = ERROR_SUCCESS;
  }
  // A fresh object, because raw may already carry a type and partly filled data.
  return RawValue{};
}

// Registry text need not end in a null and may hold several, so it is copied by length and cut at
// the first one. An odd last byte is dropped: 7 bytes give 3 characters.
std::wstring TextOf(const RawValue& raw) {
  std::wstring text(raw.data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::copy_n(raw.data.data(), text.size() * sizeof(wchar_t), reinterpret_cast<BYTE*>(&text[0]));
  const std::size_t end = text.find(L'\0');
  return end == std::wstring::npos ? text : text.substr(0, end);
}

const wchar_t* TypeName(DWORD type) {
  switch (type) {
    case REG_SZ: return L"REG_SZ";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
    case REG_BINARY: return L"REG_BINARY";
    case REG_DWORD: return L"REG_DWORD";
    case REG_MULTI_SZ: return L"REG_MULTI_SZ";
    case REG_QWORD: return L"REG_QWORD";
    default: break;
  }
  return L"a value of another type";
}

// The registry does not enforce four bytes for a REG_DWORD, so the size is checked too. DwordOf
// copies four bytes unchecked and relies on this test having passed.
bool IsDword(const RawValue& raw) { return raw.type == REG_DWORD && raw.data.size() == sizeof(DWORD); }

std::uint32_t DwordOf(const RawValue& raw) {
  DWORD value = 0;
  std::copy_n(raw.data.data(), sizeof(value), reinterpret_cast<BYTE*>(&value));
  return value;
}

// The data of a value of the wrong type, as a reader of the printout would
// want to see it.
std::wstring ShownWrongType(const RawValue& raw) {
  // Text set where a number belongs shows as REG_SZ "abc", and a number where text belongs as
  // REG_DWORD 30. Binary and other types show by type name alone.
  if (raw.type == REG_SZ || raw.type == REG_EXPAND_SZ) {
    return std::wstring(TypeName(raw.type)) + L" \"" + TextOf(raw) + L"\"";
  }
  if (raw.type == REG_DWORD && raw.data.size() != sizeof(DWORD)) {
    return L"REG_DWORD of " + std::to_wstring(raw.data.size()) + L" bytes";
  }
  if (IsDword(raw)) return L"REG_DWORD " + std::to_wstring(DwordOf(raw));
  return TypeName(raw.type);
}

std::wstring WrongTypeReason(PolicyValueType wanted) {
  return wanted == PolicyValueType::kText ? L"not a REG_SZ value" : L"not a REG_DWORD value";
}

class Reader {
 public:
  // Borrows both the key and the result: the caller closes the key, and both must outlive the
  // reader.
  Reader(HKEY key, MachinePolicies& policies) : key_(key), policies_(policies) {}

  // The text of a REG_SZ value; empty when it is missing or ignored.
  std::optional<std::wstring> Text(PolicyValue value) {
    const RawValue raw = Query(key_, NameOf(value));
    if (!raw.present) return std::nullopt;
    if (raw.type != REG_SZ) {
      Ignore(value, ShownWrongType(raw), WrongTypeReason(PolicyValueType::kText));
      return std::nullopt;
    }
    return TextOf(raw);
  }

  // A REG_DWORD value that check accepts; empty when it is missing or ignored.
  template <typename Check>
  std::optional<std::uint32_t> Number(PolicyValue value, Check check) {
    const RawValue raw = Query(key_, NameOf(value));
    if (!raw.present) return std::nullopt;
    if (!IsDword(raw)) {
      Ignore(value, ShownWrongType(raw), WrongTypeReason(PolicyValueType::kNumber));
      return std::nullopt;
    }
    const std::uint32_t number = DwordOf(raw);
    std::wstring reason;
    // The check sees only data of the right type and size, and supplies the reason when it
    // refuses.
    if (!check(number, &reason)) {
      Ignore(value, std::to_wstring(number), reason);
      return std::nullopt;
    }
    return number;
  }

  void Ignore(PolicyValue value, const std::wstring& shown, const std::wstring& reason, bool oneSuffix = false) {
    policies_.ignored.push_back(IgnoredPolicy{value, shown, reason, oneSuffix});
  }

 private:
  HKEY key_;
  MachinePolicies& policies_;
};

// Each value stands alone: a refused one leaves its field unset and the rest are still read. The
// order of the calls here is the order of the ignored list.
void ReadAll(HKEY key, MachinePolicies& policies) {
  Reader reader(key, policies);
  if (const auto text = reader.Text(kUpdateBaseUrl)) {
    std::wstring url, reason;
    if (CheckBaseUrl(*text, &url, &reason)) {
      policies.updateBaseUrl = url;
    } else {
      reader.Ignore(kUpdateBaseUrl, L"\"" + *text + L"\"", reason);
    }
  }
  if (const auto text = reader.Text(kAcceptedDomains)) {
    const SuffixList list = CheckDomainSuffixes(*text);
    // Good suffixes take effect even when others in the list are refused; each refused one gets an
    // entry of its own.
    policies.acceptedDomains = list.accepted;
    for (const auto& refused : list.refused) reader.Ignore(kAcceptedDomains, refused.first, refused.second, true);
  }
  if (const auto number = reader.Number(kScheduledUpdates, CheckScheduledUpdates)) {
    policies.scheduledUpdates = *number != 0;
  }
  policies.quickCheckMinutes = reader.Number(kQuickCheckMinutes, CheckQuickCheckMinutes);
  policies.rolloutRing = reader.Number(kRolloutRing, CheckRolloutRing);
  if (const auto text = reader.Text(kProgramReplaceHours)) {
    HourWindow window;
    std::wstring reason;
    if (CheckHourWindow(*text, &window, &reason)) {
      policies.programReplaceHours = window;
    } else {
      reader.Ignore(kProgramReplaceHours, L"\"" + *text + L"\"", reason);
    }
  }
}

// The finished line is also what LogIgnored compares, so changed data or another reason counts as
// new and is logged.
std::wstring LogLineOf(const IgnoredPolicy& ignored) {
  if (ignored.oneSuffix) {
    return std::wstring(L"ReadMachinePolicies: AcceptedDomains suffix \"") + ignored.shown + L"\" refused: " +
           ignored.reason;
  }
  return std::wstring(L"ReadMachinePolicies: ") + NameOf(ignored.value) + L" = " + ignored.shown + L" ignored: " +
         ignored.reason;
}

struct LoggedState {
  std::mutex mutex;
  std::vector<std::wstring> lines;  // the ignored values of the last read
};

LoggedState& Logged() {
  static LoggedState state;
  return state;
}

// The policies are read at every check: a value that stays wrong is logged
// once, not at every one of them.
void LogIgnored(const MachinePolicies& policies) {
  std::vector<std::wstring> lines;
  for (const IgnoredPolicy& ignored : policies.ignored) lines.push_back(LogLineOf(ignored));
  LoggedState& logged = Logged();
  std::lock_guard<std::mutex> guard(logged.mutex);
  for (const std::wstring& line : lines) {
    if (std::find(logged.lines.begin(), logged.lines.end(), line) == logged.lines.end()) {
      // The line contains text from the registry, so it is passed as an argument; a percent sign
      // in it must not act as a format.
      GetLog()->WriteLog(L"%s", line.c_str());
    }
  }
  // Replaced, not added to: a value that was corrected is forgotten here, and is logged again if
  // it later returns to the same wrong data.
  logged.lines = std::move(lines);
}

}  // namespace

MachinePolicies ReadMachinePolicies() {
  MachinePolicies policies;
  handles::UniqueRegKey key;
  // Group Policy writes the machine's own view: asked for, it keeps this
  // 32-bit process from a WOW64 copy of the key where a system redirects it.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPoliciesKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put()) ==
      ERROR_SUCCESS) {
    ReadAll(key.get(), policies);
  }
  // Runs even when the key could not be opened; the empty list then clears the remembered lines.
  LogIgnored(policies);
  return policies;
}

std::optional<bool> RolloutRingDecides(const MachinePolicies& policies, std::uint32_t hundredths) {
  if (!policies.rolloutRing) return std::nullopt;
  // The ring is in whole percent, the argument in hundredths. Ring 25 becomes 2500: a rollout of
  // 10.5 percent (1050) is outside, one of 25 percent (2500) inside.
  return hundredths >= *policies.rolloutRing * 100u;
}

namespace {

struct TakenRing {
  std::mutex mutex;
  // Separate from ring, because a check may have taken policies without a ring. That is an answer
  // too, and must not cause another read.
  bool taken = false;
  std::optional<std::uint32_t> ring;
};

TakenRing& Taken() {
  static TakenRing taken;
  return taken;
}

}  // namespace

void TakeRolloutRing(std::optional<std::uint32_t> ring) {
  TakenRing& taken = Taken();
  std::lock_guard<std::mutex> guard(taken.mutex);
  taken.taken = true;
  taken.ring = ring;
}

std::optional<bool> RolloutRingInForceDecides(std::uint32_t hundredths, std::uint32_t* ring) {
  MachinePolicies policies;
  bool wasTaken = false;
  {
    // The lock covers only the copying, so it is not held during the registry read and logging
    // that may follow.
    TakenRing& taken = Taken();
    std::lock_guard<std::mutex> guard(taken.mutex);
    wasTaken = taken.taken;
    policies.rolloutRing = taken.ring;
  }
  if (!wasTaken) policies = ReadMachinePolicies();
  // Without a ring the caller's variable keeps its old value; it has meaning only when the
  // returned answer is not empty.
  if (policies.rolloutRing) *ring = *policies.rolloutRing;
  return RolloutRingDecides(policies, hundredths);
}

// Drops only the remembered log lines; a ring that was taken stays in force.
void ForgetLoggedPoliciesForTest() {
  LoggedState& logged = Logged();
  std::lock_guard<std::mutex> guard(logged.mutex);
  logged.lines.clear();
}

}  // namespace policy
