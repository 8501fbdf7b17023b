/*
 * Answers settings from the build header's constants, with two test seams in front of them: a
 * whole Values set and a wait time. References from the three Values getters point into the set in
 * force, so one kept across OverrideForTest may outlive its set.
 */
#include "foundation/base/settings.h"

#include <atomic>
#include <memory>

#include "orbil_build_settings.h"

namespace settings {
namespace {

const Values& BuiltIn() {
  static const Values values{ORBIL_SETTING_UPDATE_BASE_URL,
                             {ORBIL_SETTING_ACCEPTED_DOMAINS},
                             {ORBIL_SETTING_TRUSTED_PUBLISHERS}};
  return values;
}

std::unique_ptr<Values>& Override() {
  static std::unique_ptr<Values> value;
  return value;
}

const Values& Current() { return Override() ? *Override() : BuiltIn(); }

std::atomic<std::uint32_t> g_programSetWaitForTest{0};

}  // namespace

const std::wstring& UpdateBaseUrl() { return Current().updateBaseUrl; }
const std::vector<std::wstring>& AcceptedDomains() { return Current().acceptedDomains; }
const std::vector<std::wstring>& TrustedPublishers() { return Current().trustedPublishers; }

std::uint32_t ManifestPackMaxBytes() { return ORBIL_SETTING_MANIFEST_PACK_MAX_BYTES; }
std::uint32_t ManifestMaxBytes() { return ORBIL_SETTING_MANIFEST_MAX_BYTES; }

// Loads the test value once, so a store of 0 in between cannot come out as a wait of 0. The build
// gives seconds: 30 would come back as 30000.
std::uint32_t ProgramSetWaitMs() {
  const std::uint32_t test = g_programSetWaitForTest.load();
  return test != 0 ? test : ORBIL_SETTING_PROGRAM_SET_WAIT_SECONDS * 1000u;
}

void SetProgramSetWaitForTest(std::uint32_t milliseconds) { g_programSetWaitForTest.store(milliseconds); }

const std::wstring& ReleasePublicKey() {
  static const std::wstring key = ORBIL_SETTING_RELEASE_PUBLIC_KEY;
  return key;
}

bool RequireSignedPrograms() { return ORBIL_SETTING_REQUIRE_SIGNED_PROGRAMS != 0; }

const std::wstring& ComponentVersion() {
  static const std::wstring version = ORBIL_SETTING_COMPONENT_VERSION;
  return version;
}

// Copies the caller's values, which may go after the call, and destroys the override before it.
void OverrideForTest(const Values* values) {
  Override() = values ? std::make_unique<Values>(*values) : nullptr;
}

}  // namespace settings
