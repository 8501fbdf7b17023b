// orbil-release help [COMMAND|conditions], --help, COMMAND --help, and
// orbil-release --version: what the tool does, and what it was built with.

#include "foundation/base/settings.h"
#include "foundation/digests/release_signature.h"
#include "release/commands.h"
#include "release/condition_reference.h"
#include "release/file_io.h"
#include "release/json_writer.h"
#include "release/release_key.h"

namespace release {
namespace {

// Removes one newline at most, because Line already ends what it prints: "a\n" becomes "a", while
// "a\n\n" keeps one newline and so still shows a blank line. Empty text passes through unchanged.
std::wstring WithoutLastLineEnd(std::wstring text) {
  if (!text.empty() && text.back() == L'\n') text.pop_back();
  return text;
}

}  // namespace

// "conditions" is the one topic answered from the component's tables. Any other topic, the empty
// one included, goes to the usage text, and both ways end in kExitDone.
int RunHelpCommand(const ReleaseArguments& arguments, Console& console) {
  if (arguments.helpTopic == L"conditions") {
    console.Line(L"The functions a check= or action= may call, and the verbs of act (the component's own tables):");
    console.Line(L"");
    console.Line(WithoutLastLineEnd(ConditionReference()));
    return kExitDone;
  }
  console.Line(WithoutLastLineEnd(ReleaseUsageText(arguments.helpTopic)));
  return kExitDone;
}

int RunToolVersionCommand(const ReleaseArguments& arguments, Console& console) {
  const std::wstring& key = settings::ReleasePublicKey();
  std::vector<std::uint8_t> point;
  // The outcome is kept rather than acted on: a key that is not valid hex does not stop the
  // command, it only changes how the text output shows the key.
  const bool keyRead = release_signature::FromHex(key, &point);
  if (arguments.json) {
    JsonValue domains = JsonValue::Array();
    for (const std::wstring& domain : settings::AcceptedDomains()) domains.Push(JsonValue::String(domain));
    // The JSON carries the key in full, or null when none is set, where the text output shortens
    // it. signedReleases says only that a key is set, not that it could be read as hex.
    JsonValue document = JsonValue::Object();
    document.Set(L"tool", JsonValue::String(L"orbil-release"))
        .Set(L"version", JsonValue::String(settings::ComponentVersion()))
        .Set(L"component", JsonValue::String(settings::ComponentVersion()))
        .Set(L"updateServer", JsonValue::String(settings::UpdateBaseUrl()))
        .Set(L"acceptedDomains", std::move(domains))
        .Set(L"signedReleases", JsonValue::Bool(!key.empty()))
        .Set(L"releaseKey", StringOrNull(key))
        .Set(L"signedProgramsRequired", JsonValue::Bool(settings::RequireSignedPrograms()))
        .Set(L"largestPackedFile", JsonValue::Number(static_cast<std::int64_t>(kLargestPackedFile)));
    console.Line(document.Text());
    return kExitDone;
  }
  console.Line(L"orbil-release " + settings::ComponentVersion() + L", with the component " +
               settings::ComponentVersion() + L" built in");
  console.Line(L"update server: " + settings::UpdateBaseUrl());
  std::wstring domains;
  // The separator goes before each domain but the first, as domains is still empty then: two
  // entries a and b give "a, b".
  for (const std::wstring& domain : settings::AcceptedDomains()) domains += (domains.empty() ? L"" : L", ") + domain;
  console.Line(L"accepted domains: " + domains + L" (downloads go only to hosts under them)");
  if (key.empty()) {
    console.Line(L"release key: none: releases are not signed, and the component asks for no signature");
  } else {
    // A readable key is shown by its fingerprint and dots; an unreadable one is shown as it was
    // set, so that the wrong value can be seen.
    console.Line(L"release key: " + (keyRead ? KeyFingerprint(point) + L"..." : key) +
                 L": every manifest pack must be signed with it");
  }
  // The first literal is made a std::wstring because the conditional yields a plain pointer, and
  // two pointers cannot be added.
  console.Line(std::wstring(L"signed programs: ") +
               (settings::RequireSignedPrograms() ? L"required: a downloaded program must be signed by a trusted "
                                                    L"publisher"
                                                  : L"not required"));
  console.Line(L"largest file pack takes: " + std::to_wstring(kLargestPackedFile) + L" bytes");
  return kExitDone;
}

}  // namespace release
