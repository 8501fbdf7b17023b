#pragma once
// One URL into one file, with three tries and no pause between them; a
// cancel is never retried. The engine's downloads (manifests and module
// files, optionally as packs) and the utility object's download with the
// host's progress callback and an optional MD5 check.

#include <windows.h>

#include <string>

#include "orbilupd.h"
#include "transfer/download_callback.h"
#include "transfer/pack_buffer.h"
#include "transfer/pack_decoder.h"
#include "transfer/stop_source.h"
#include "transfer/stoppable_get.h"
#include "transfer/web_file.h"

namespace transfer {

// A pack's place beside the file decoded from it: <file>.pack.
inline constexpr wchar_t kPackSuffix[] = L".pack";

constexpr int kDownloadTries = 3;

// The engine's download into file->Path(). When every try failed, the URL
// is copied to *failedUrl (the run's failed URL; may be null) and what the
// last try wrote is removed. Returns the last try's result. A body larger
// than the file's size limit fails (CZrUpdWebFile::Begin).
// With a stop source (null: nobody stops the download), a stop ends the
// download within about a tenth of a second as cancelled (0xA0070005),
// never tried again, and the half-written file at file->Path() is closed
// and removed; a stop requested before the call sends no request. The
// requests then run on thread, when one is given, or on a thread of their
// own (StoppableHttpGet).
// With progress, the calling thread hears how far each try's body has come
// (see StoppableHttpGet).
HRESULT DownloadToFile(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file,
                       const IStopSource* stop = nullptr, RequestThread* thread = nullptr,
                       IZrDownloadCallback* progress = nullptr);

// The pack at url into pack, with three tries. Each try after the first
// continues what the one before brought when the server gave it a
// validator (transfer/http_request.h: RangeRequest); one whose range the
// server would not give starts it over. *range (held 0: none) is what is
// held when it starts, and afterwards what the next request would ask for
// (held 0 after success, or when nothing can be continued). When every try
// failed the URL is copied to *failedUrl; a stop ends it as DownloadToFile
// is ended, never tried again, what came kept. With progress, the calling
// thread hears how far each try's body has come.
HRESULT DownloadPackBytes(std::wstring* failedUrl, const wchar_t* url, PackBuffer* pack, RangeRequest* range,
                          const IStopSource* stop = nullptr, RequestThread* thread = nullptr,
                          IZrDownloadCallback* progress = nullptr);

// Downloads the pack at url and decodes it into file->Path() (the target);
// expectedSize 0 means the size is not known. The pack may be at most what
// zlib makes of expectedSize bytes, and decodes into that size and no
// further (PackLimits::ForFile). It is held in memory as it comes and
// decoded from those bytes; it never lies on disk whole. A transfer that
// breaks off (or is stopped) after some bytes of an answer that can be
// resumed leaves them as the target's partial pack (transfer/partial_pack.h),
// which the next download of the same URL to the same target continues;
// otherwise, and after any failure of the decode, nothing of the pack or
// the target is left. A pack that does not decode copies the URL to
// *failedUrl as well. With progress, the calling thread hears how far
// each try's body has come.
HRESULT DownloadPackToFile(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file, DWORD expectedSize,
                           const IStopSource* stop = nullptr, RequestThread* thread = nullptr,
                           IZrDownloadCallback* progress = nullptr);

// The same within the given limits.
HRESULT DownloadPackToFile(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file,
                           const PackLimits& limits, const IStopSource* stop = nullptr,
                           RequestThread* thread = nullptr, IZrDownloadCallback* progress = nullptr);

// The utility object's download, the checked download of url into
// file->Path(): the host callback (may be null) hears OnBegin, OnTry for each
// try and OnEnd; progress goes through the given IZrDownloadCallback. With
// an expected MD5 (non-empty), a try succeeds only when the digest of what
// it wrote equals it exactly (lower-case hex); otherwise 0xA0070004.
// With a stop source (the component's own downloads through a utility
// object; null for a host's), the requests run as DownloadToFile's do and a
// stop ends them the same way; what they wrote is the caller's to remove.
HRESULT CheckedDownload(IZrDownloadCallback* progress, IOrbilDownloadCallback* host, const wchar_t* url,
                        CZrUpdWebFile* file, const wchar_t* expectedMd5, const IStopSource* stop = nullptr);

// The whole utility download: binds the decompressor, runs the checked
// download into path (or, with pack non-zero, into path followed by ".pack",
// decoding it into path and deleting it after success). url and path must
// not be null. A download that fails leaves nothing behind: neither the
// pack nor a file at path that the download wrote.
HRESULT UtilityDownload(IZrDownloadCallback* progress, IOrbilDownloadCallback* host, const wchar_t* url,
                        const wchar_t* path, DWORD pack, const wchar_t* expectedMd5,
                        const IStopSource* stop = nullptr);

}  // namespace transfer
