/*
 * Turns the numbers the component reports into wording for people. Status numbers go through one
 * table that serves both the plain words and the header's own names, while stages, replace steps
 * and file kinds each have a switch. Those lookups put a number they do not know into the text
 * itself, so the result still tells the reader something. Nothing here keeps state between calls.
 */
#include "host/names.h"

#include "orbilupd.h"

namespace host {

namespace {

// Each status a run reports: in words, and as the public header names it.
struct StatusNames {
  DWORD status;
  const wchar_t* words;
  const wchar_t* enumName;
};

// Entries are found by value, so their order is free; if a status stood here twice, only the first
// entry would be used.
constexpr StatusNames kStatusNames[] = {
    {enumUpdStatusDownloadIni, L"downloading the manifest", L"enumUpdStatusDownloadIni"},
    {enumUpdStatusParseIni, L"reading the manifest", L"enumUpdStatusParseIni"},
    {enumUpdStatusDownloadFiles, L"downloading files", L"enumUpdStatusDownloadFiles"},
    {enumUpdStatusUpdateFiles, L"replacing files", L"enumUpdStatusUpdateFiles"},
    {enumUpdStatusUpdateFilesFinished, L"files replaced", L"enumUpdStatusUpdateFilesFinished"},
    {enumUpdStatusCombine, L"difference files combined", L"enumUpdStatusCombine"},
    {enumUpdStatusBinFinished, L"program files done", L"enumUpdStatusBinFinished"},
    {enumUpdStatusNotifyFinished, L"library notifications sent", L"enumUpdStatusNotifyFinished"},
    {enumUpdStatusFinished, L"finished", L"enumUpdStatusFinished"},
    {enumUpdStatusNoUpdate, L"nothing to update", L"enumUpdStatusNoUpdate"},
};

// The result points into the constant table, so callers check it for null and do not free it.
const StatusNames* NamesOf(DWORD status) {
  for (const StatusNames& names : kStatusNames) {
    if (names.status == status) return &names;
  }
  return nullptr;
}

}  // namespace

std::wstring StatusName(DWORD status) {
  const StatusNames* names = NamesOf(status);
  return names != nullptr ? names->words : L"status " + std::to_wstring(status);
}

std::wstring StatusEnumName(DWORD status) {
  const StatusNames* names = NamesOf(status);
  // Falls back to the bare number, without the "status " that StatusName writes before it.
  return names != nullptr ? names->enumName : std::to_wstring(status);
}

std::wstring StageName(DWORD type) {
  switch (type) {
    case enumUpdTypeLibUpdate: return L"library files";
    case enumUpdTypeBinUpdate: return L"program files";
    default: return L"stage " + std::to_wstring(type);
  }
}

std::wstring ReplaceStepName(DWORD step) {
  switch (step) {
    case enumUpdReplaceBackup: return L"back up";
    case enumUpdReplaceMove: return L"move into place";
    case enumUpdReplaceAtRestart: return L"replace at the next restart";
    default: return L"step " + std::to_wstring(step);
  }
}

// The kinds are plain numbers here, not constants of the header, so the compiler will not notice
// if the two drift apart.
std::wstring FileKindName(DWORD kind) {
  switch (kind) {
    case 0: return L"update pack";
    case 1: return L"full library";
    case 2: return L"library difference";
    case 3: return L"program file";
    case 4: return L"hotfix";
    default: return L"kind " + std::to_wstring(kind);
  }
}

std::wstring VersionFromHalves(DWORD high, DWORD low) {
  return std::to_wstring(high >> 16) + L"." + std::to_wstring(high & 0xFFFF) + L"." + std::to_wstring(low >> 16) +
         L"." + std::to_wstring(low & 0xFFFF);
}

}  // namespace host
