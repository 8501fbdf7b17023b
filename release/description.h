#pragma once
// The release description: the small INI file "release.ini" that lies in a
// release folder beside the files and says what they are.
//
//   [release]
//   manifest=quick                 ; msg, quick or slow: which check fetches it
//   modules=core,signatures        ; the modules, in the order they are walked
//
//   [core]                         ; a module: its files, by kind
//   programs=orbil.exe,orbilcore.dll
//   libraries=
//
//   [orbil.exe]                    ; a file: all keys optional
//   path=%apppath%                 ; target folder (a path macro or a full path)
//   check=fbv("%apppath%\orbil.exe", "<", "2.0.0.0")
//   action=act(...)                ; programs only
//   hint=... title=... detail=...  ; programs only: the notification
//
//   [virus.lib]
//   3rd=1                          ; libraries only: record the version in the registry
//   notify=tray                    ; libraries only: who is told after installing
//
// Comments are whole lines starting with ";" (a ";" after a value is part of
// the value, as the component reads manifests). The file is UTF-8, with or
// without a byte order mark.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "release/problem.h"
#include "release/release_names.h"
#include "release/written_sections.h"

namespace release {

constexpr wchar_t kDescriptionName[] = L"release.ini";

enum class FileRole { kProgram, kLibrary };

struct ReleaseFile {
  std::wstring name;    // the file's name in the release folder and its section in the manifest
  std::wstring module;
  FileRole role = FileRole::kProgram;
  // Optional keys; empty when not given.
  std::wstring path;
  std::wstring check;
  std::wstring action;
  std::wstring notify;
  std::wstring hint;
  std::wstring title;
  std::wstring detail;
  bool hasThird = false;
  std::uint32_t third = 0;
  // The keys of the file's section as written, for problems that point at
  // them (release.ini:LINE:COLUMN).
  std::map<std::wstring, WrittenValue, ascii::LessNoCase> written;
};

struct ReleaseModule {
  std::wstring name;
  std::vector<std::wstring> libraries;
  std::vector<std::wstring> programs;
};

struct ReleaseDescription {
  std::wstring manifest = L"quick";  // msg, quick or slow
  std::vector<ReleaseModule> modules;
  std::vector<ReleaseFile> files;  // module by module: libraries, then programs
};

// Reads and checks SOURCE\release.ini: every line well formed, every section
// and key known, every name usable as a file name and in a URL, every file
// named once. Conditions and paths are checked later, with the files.
bool ReadDescription(const std::wstring& sourceFolder, ReleaseDescription* description, Problem* problem);

}  // namespace release
