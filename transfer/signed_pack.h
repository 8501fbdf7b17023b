#pragma once
// Manifest packs in a build for signed releases: every pack comes with a
// detached signature, fetched from the pack's URL with ".sig" after its path
// (the query stays as it is), and the pack is decoded only once the
// signature verifies over the URL's path and the pack's bytes. A build
// without a release key fetches no signature at all.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/download_operations.h"
#include "transfer/web_file.h"

namespace transfer {

// "http://h/orbil/quick.pack?pid=a" gives "http://h/orbil/quick.pack.sig?pid=a".
std::wstring SignatureUrlOf(const std::wstring& packUrl);

// The key this build verifies manifest packs with (64 bytes, X then Y);
// empty when releases are not signed, or when the configured key cannot be
// read (the build refuses such a key; should one get through, every pack is
// refused).
const std::vector<std::uint8_t>& ReleaseKey();

// DownloadPackToFile with the signature check before the decode. Fails with
// kSignatureMissing when the signature cannot be fetched and kSignatureInvalid
// when it does not verify, leaving neither the pack nor its signature on disk
// and the target untouched; failedUrl then names the pack's URL. A verified
// pack that does not decode gives undecodable, as DownloadPackToFile does.
HRESULT DownloadSignedPackToFile(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file,
                                 DWORD expectedSize, const std::vector<std::uint8_t>& releaseKey,
                                 const IStopSource* stop = nullptr, RequestThread* thread = nullptr,
                                 HRESULT undecodable = E_FAIL);

// True when the build was configured with a release key.
bool SignedReleases();

// What every manifest download uses: the signed download when the build has
// a release key, DownloadPackToFile (expected size unknown) otherwise; a stop
// source (may be null) ends it as a stop ends any of the run's downloads.
// What does not decode as a pack fails with kNotAPack (foundation/base/result.h).
HRESULT DownloadManifestPack(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file,
                             const IStopSource* stop = nullptr, RequestThread* thread = nullptr);

}  // namespace transfer
