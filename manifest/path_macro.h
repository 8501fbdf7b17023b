#pragma once
// Manifest paths may begin with one macro between two "%" characters that
// names a folder of the machine or of the client, so one manifest serves
// every installation: %system32%, %program files%, %apppath%, %appdata%,
// %appconfig% and %appupdate% (names compared without ASCII case).

#include <string>

// Replaces a leading macro with its folder, joined with the rest of the path.
// A path shorter than 3 characters, one that does not start with "%", an
// unclosed or unknown macro and a folder the system cannot tell leave the
// path as it was.
void ExpandPathMacro(std::wstring& path);

// A path as a manifest gives it, expanded, when the manifest may give it
// (manifest/manifest_names.h: PathProblem) and its macro names a folder the
// system can tell. Otherwise false, with the reason in *problem and path as
// it was: nothing may then read, write, load or start what it names.
bool ExpandManifestPath(std::wstring& path, std::wstring* problem);
