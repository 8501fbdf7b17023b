#pragma once
// In a build for signed releases, ParseMsgIniModuleUpdate runs only the
// message manifest that a verified message check produced: the check
// remembers the decoded file's path and SHA-256, and the host's run must name
// that very file, unchanged. The run reads the file once and checks and
// walks those bytes. The record lives as long as the process; after a
// restart the host runs a message manifest once the next check delivered it.

#include <windows.h>

#include <string>

// After a message check whose pack and serial verified: the decoded text
// written to path.
void RememberVerifiedMessage(const std::wstring& path, const std::string& bytes);
void ForgetVerifiedMessage();

// S_OK when path is the remembered file and bytes (read from it) are the
// ones remembered; kSignatureMissing when no verified file is remembered
// under that path, kSignatureInvalid when the file changed since.
HRESULT CheckVerifiedMessage(const std::wstring& path, const std::string& bytes);
