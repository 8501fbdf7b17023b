#include "transfer/download_operations.h"

#include <string>

#include "foundation/base/result.h"
#include "transfer/http_request.h"
#include "transfer/pack_decoder.h"
#include "transfer/partial_pack.h"
#include "transfer/proxy_settings.h"
#include "transfer/stoppable_get.h"

namespace transfer {
namespace {


HttpRequestOptions DownloadOptions() {
  HttpRequestOptions options;
  options.keepAlive = 1;
  LoadProxyFile(&options);
  return options;
}

bool HasText(const wchar_t* text) { return text != nullptr && text[0] != L'\0'; }

// Decodes the pack beside the target; after success the pack is no longer
// needed and the web file names the target again.
HRESULT DecodePackIntoTarget(CZrUpdWebFile* file, const std::wstring& target, const PackLimits& limits) {
  const std::wstring packPath = file->Path();
  const HRESULT hr = DecodeFile(packPath, target, limits);
  if (FAILED(hr)) return hr;
  file->SetPath(target);
  ::DeleteFileW(packPath.c_str());
  return hr;
}

bool IsHttpStatus(HRESULT hr) { return (static_cast<DWORD>(hr) & 0xFFFF0000u) == result::kHttpStatusFailure; }

// After a try that failed: what it brought is continued by the next when
// the answer can be resumed; a range the server would not give (an answer
// other than a fitting 206 or a 200) starts the pack over; a try that got
// no answer at all leaves what was held as it was.
void NoteWhatCame(PackBuffer* pack, const AnswerFacts& facts, bool ranged, HRESULT hr, RangeRequest* range) {
  if (facts.begun) {
    if (!facts.validator.empty() && pack->Held() > 0 && pack->Held() < facts.total) {
      range->held = pack->Held();
      range->validator = facts.validator;
      range->total = facts.total;
      return;
    }
  } else if (!(ranged && IsHttpStatus(hr))) {
    return;
  }
  *range = RangeRequest();
  pack->Drop();
}

}  // namespace

HRESULT DownloadPackBytes(std::wstring* failedUrl, const wchar_t* url, PackBuffer* pack, RangeRequest* range,
                          const IStopSource* stop, RequestThread* thread, IZrDownloadCallback* progress) {
  if (url == nullptr || pack == nullptr || range == nullptr) return E_INVALIDARG;
  const HttpRequestOptions options = DownloadOptions();
  HRESULT hr = E_FAIL;
  for (int attempt = 0; attempt < kDownloadTries; ++attempt) {
    const bool ranged = range->held != 0;
    AnswerFacts facts;
    hr = StoppableHttpGet(stop, thread, options, url, pack, ranged ? range : nullptr, &facts, progress);
    if (SUCCEEDED(hr)) {
      *range = RangeRequest();
      return hr;
    }
    NoteWhatCame(pack, facts, ranged, hr, range);
    if (hr == result::kCancelled) return hr;
  }
  if (failedUrl != nullptr) *failedUrl = url;
  return hr;
}

HRESULT DownloadToFile(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file, const IStopSource* stop,
                       RequestThread* thread, IZrDownloadCallback* progress) {
  if (url == nullptr || file == nullptr) return E_INVALIDARG;
  const HttpRequestOptions options = DownloadOptions();
  HRESULT hr = E_FAIL;
  for (int attempt = 0; attempt < kDownloadTries; ++attempt) {
    file->Reset(FALSE);
    hr = StoppableHttpGet(stop, thread, options, url, file, nullptr, nullptr, progress);
    if (hr == result::kCancelled) {
      // What a stopped download wrote is half a file, and no later run may
      // take it for more.
      if (stop != nullptr) {
        file->Close();
        ::DeleteFileW(file->Path().c_str());
      }
      return hr;
    }
    if (SUCCEEDED(hr)) return hr;
  }
  // What the last try left is no file the server meant, and it may hold
  // the disk at the length the server announced.
  file->Close();
  ::DeleteFileW(file->Path().c_str());
  if (failedUrl != nullptr) *failedUrl = url;
  return hr;
}

HRESULT DownloadPackToFile(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file, DWORD expectedSize,
                           const IStopSource* stop, RequestThread* thread, IZrDownloadCallback* progress) {
  return DownloadPackToFile(failedUrl, url, file, PackLimits::ForFile(expectedSize), stop, thread, progress);
}

HRESULT DownloadPackToFile(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file,
                           const PackLimits& limits, const IStopSource* stop, RequestThread* thread,
                           IZrDownloadCallback* progress) {
  if (file == nullptr || url == nullptr) return E_INVALIDARG;
  const std::wstring target = file->Path();
  PackBuffer pack(limits.maxPackBytes, target + kPackSuffix);
  RangeRequest range;
  const bool hadPartial = TakePartialPack(target, url, &pack, &range);
  const HRESULT hr = DownloadPackBytes(failedUrl, url, &pack, &range, stop, thread, progress);
  if (FAILED(hr)) {
    if (range.held != 0) {
      KeepPartialPack(target, url, pack, range.validator);
    } else if (hadPartial) {
      RemovePartialPack(target);
    }
    return hr;
  }
  if (hadPartial) RemovePartialPack(target);
  // A decode that fails is not retried: the pack came down whole, as the
  // server has it. The URL failed all the same, and the report of the
  // failure names it. Nothing of what the decoder began of the target
  // stays.
  const HRESULT decoded = DecodeBytesToFile(pack.Data(), pack.Held(), target, limits);
  if (FAILED(decoded)) {
    ::DeleteFileW(target.c_str());
    if (failedUrl != nullptr) *failedUrl = url;
  }
  return decoded;
}

HRESULT CheckedDownload(IZrDownloadCallback* progress, IOrbilDownloadCallback* host, const wchar_t* url,
                        CZrUpdWebFile* file, const wchar_t* expectedMd5, const IStopSource* stop) {
  const HttpRequestOptions options = DownloadOptions();
  const bool checkDigest = HasText(expectedMd5);
  if (host != nullptr) host->OnBegin();
  HRESULT hr = E_FAIL;
  for (int attempt = 0; attempt < kDownloadTries; ++attempt) {
    if (host != nullptr) host->OnTry(static_cast<DWORD>(attempt));
    file->Reset(checkDigest ? TRUE : FALSE);
    hr = StoppableHttpGet(stop, nullptr, options, url, file, nullptr, nullptr, progress);
    if (hr == result::kCancelled) break;
    if (FAILED(hr)) continue;
    if (!checkDigest) break;
    std::wstring digest;
    // The digest is lower case; an expected text in upper case never matches.
    if (SUCCEEDED(file->GetDigest(&digest)) && digest == expectedMd5) break;
    hr = result::kMd5Mismatch;
  }
  if (host != nullptr) host->OnEnd(hr);
  return hr;
}

HRESULT UtilityDownload(IZrDownloadCallback* progress, IOrbilDownloadCallback* host, const wchar_t* url,
                        const wchar_t* path, DWORD pack, const wchar_t* expectedMd5, const IStopSource* stop) {
  if (url == nullptr || path == nullptr) return E_INVALIDARG;
  CZrUpdWebFile file(path);
  BindDecompressor();  // a failure shows as the decode's own result
  const std::wstring target = path;
  if (pack != 0) file.SetPath(target + kPackSuffix);
  // The MD5 check applies to the pack as it came from the server.
  HRESULT hr = CheckedDownload(progress, host, url, &file, expectedMd5, stop);
  if (FAILED(hr)) {
    // What a failed download wrote (a wrong digest, a body cut short) is no
    // file anybody asked for; a file the download never opened is left be.
    file.Close();
    if (file.Created()) ::DeleteFileW(file.Path().c_str());
    return hr;
  }
  if (pack == 0) return hr;
  hr = DecodePackIntoTarget(&file, target, PackLimits::ForFile(0));
  if (FAILED(hr)) {
    // The decoder creates the target before it decodes, once it is bound:
    // what stands there after such a failure is its work.
    ::DeleteFileW((target + kPackSuffix).c_str());
    if (hr != E_NOINTERFACE) ::DeleteFileW(target.c_str());
  }
  return hr;
}

}  // namespace transfer
