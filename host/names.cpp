#include "host/names.h"

#include "orbilupd.h"

namespace host {

std::wstring StatusName(DWORD status) {
  switch (status) {
    case enumUpdStatusDownloadIni: return L"downloading the manifest";
    case enumUpdStatusParseIni: return L"reading the manifest";
    case enumUpdStatusDownloadFiles: return L"downloading files";
    case enumUpdStatusUpdateFiles: return L"replacing files";
    case enumUpdStatusUpdateFilesFinished: return L"files replaced";
    case enumUpdStatusCombine: return L"difference files combined";
    case enumUpdStatusBinFinished: return L"program files done";
    case enumUpdStatusNotifyFinished: return L"library notifications sent";
    case enumUpdStatusFinished: return L"finished";
    case enumUpdStatusNoUpdate: return L"nothing to update";
    default: return L"status " + std::to_wstring(status);
  }
}

std::wstring StatusEnumName(DWORD status) {
  switch (status) {
    case enumUpdStatusDownloadIni: return L"enumUpdStatusDownloadIni";
    case enumUpdStatusParseIni: return L"enumUpdStatusParseIni";
    case enumUpdStatusDownloadFiles: return L"enumUpdStatusDownloadFiles";
    case enumUpdStatusUpdateFiles: return L"enumUpdStatusUpdateFiles";
    case enumUpdStatusUpdateFilesFinished: return L"enumUpdStatusUpdateFilesFinished";
    case enumUpdStatusCombine: return L"enumUpdStatusCombine";
    case enumUpdStatusBinFinished: return L"enumUpdStatusBinFinished";
    case enumUpdStatusNotifyFinished: return L"enumUpdStatusNotifyFinished";
    case enumUpdStatusFinished: return L"enumUpdStatusFinished";
    case enumUpdStatusNoUpdate: return L"enumUpdStatusNoUpdate";
    default: return std::to_wstring(status);
  }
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
