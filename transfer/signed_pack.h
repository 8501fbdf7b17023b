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

// True when the build was configured with a release key.
bool SignedReleases();

// What every manifest download uses. The pack comes down into memory, no
// larger than a manifest pack may be (PackLimits::ForManifest), with the
// tries of DownloadPackBytes, and never lies on disk: when the build has a
// release key its signature is fetched and checked over those bytes, and
// those bytes are decoded into *manifest, within a manifest's limits, the
// text the run then walks. The decoded text is written to file->Path() as
// well, for whoever looks at it later (support, the host's run of a
// message manifest), but never read back from there. A stop source (may be
// null) ends it as a stop ends any of the run's downloads.
// Fails with kSignatureMissing when the signature cannot be fetched and
// kSignatureInvalid when it does not verify (a configured key that cannot
// be read verifies nothing); failedUrl then names the pack's URL, as it does
// for a pack that does not decode (kNotAPack: foundation/base/result.h).
// A failure leaves no signature on disk, and the target untouched.
HRESULT DownloadManifestPack(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file, std::string* manifest,
                             const IStopSource* stop = nullptr, RequestThread* thread = nullptr);

}  // namespace transfer
