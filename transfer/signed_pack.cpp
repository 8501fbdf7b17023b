#include "transfer/signed_pack.h"

#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/digests/release_signature.h"
#include "foundation/files/log_file.h"
#include "transfer/download_operations.h"
#include "transfer/pack_decoder.h"

namespace transfer {
namespace {

const wchar_t kPackSuffix[] = L".pack";
const wchar_t kSignatureSuffix[] = L".sig";

std::vector<std::uint8_t> ReadSignatureFile(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  handles::UniqueFile input(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!input) return bytes;
  LARGE_INTEGER size = {};
  // Anything but the 64 bytes of a signature does not verify; no need to
  // read more of it.
  if (!::GetFileSizeEx(input.get(), &size) || size.QuadPart != release_signature::kSignatureBytes) return bytes;
  bytes.resize(release_signature::kSignatureBytes);
  DWORD read = 0;
  if (!::ReadFile(input.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size()) {
    bytes.clear();
  }
  return bytes;
}

// Fetches and checks the signature of the pack lying at packPath.
HRESULT VerifyPack(const std::wstring& url, const std::wstring& packPath, const IStopSource* stop,
                   RequestThread* thread) {
  const std::wstring signatureUrl = SignatureUrlOf(url);
  const std::wstring signaturePath = packPath + kSignatureSuffix;
  CZrUpdWebFile signatureFile(signaturePath);
  HRESULT hr = DownloadToFile(nullptr, signatureUrl.c_str(), &signatureFile, stop, thread);
  signatureFile.Close();
  if (hr == result::kCancelled) {
    ::DeleteFileW(signaturePath.c_str());
    return hr;
  }
  if (FAILED(hr)) {
    ::DeleteFileW(signaturePath.c_str());
    GetLog()->WriteLog(L"DownloadSignedPack: no signature %s, hr = %x", signatureUrl.c_str(), hr);
    return result::kSignatureMissing;
  }
  const std::vector<std::uint8_t> signature = ReadSignatureFile(signaturePath);
  ::DeleteFileW(signaturePath.c_str());

  std::vector<std::uint8_t> digest;
  hr = release_signature::DigestOf(release_signature::SignedPathOf(url), packPath, &digest);
  if (SUCCEEDED(hr)) hr = release_signature::Verify(ReleaseKey(), digest, signature);
  if (FAILED(hr)) {
    GetLog()->WriteLog(L"DownloadSignedPack: signature does not verify %s", url.c_str());
    return result::kSignatureInvalid;
  }
  return S_OK;
}

}  // namespace

std::wstring SignatureUrlOf(const std::wstring& packUrl) {
  const std::size_t query = packUrl.find_first_of(L"?#");
  if (query == std::wstring::npos) return packUrl + kSignatureSuffix;
  return packUrl.substr(0, query) + kSignatureSuffix + packUrl.substr(query);
}

const std::vector<std::uint8_t>& ReleaseKey() {
  static const std::vector<std::uint8_t> key = [] {
    std::vector<std::uint8_t> bytes;
    if (!release_signature::FromHex(settings::ReleasePublicKey(), &bytes)) bytes.clear();
    return bytes;
  }();
  return key;
}

HRESULT DownloadSignedPackToFile(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file,
                                 DWORD expectedSize, const std::vector<std::uint8_t>& releaseKey,
                                 const IStopSource* stop, RequestThread* thread, HRESULT undecodable) {
  if (url == nullptr || file == nullptr) return E_INVALIDARG;
  const std::wstring target = file->Path();
  const std::wstring packPath = target + kPackSuffix;
  file->SetPath(packPath);
  HRESULT hr = DownloadToFile(failedUrl, url, file, stop, thread);
  file->Close();
  if (SUCCEEDED(hr)) {
    hr = releaseKey.empty() ? result::kSignatureInvalid : VerifyPack(url, packPath, stop, thread);
    if (FAILED(hr) && failedUrl != nullptr && hr != result::kCancelled) *failedUrl = url;
  }
  if (FAILED(hr)) {
    // Nothing of a pack that failed its check may stay for a later look.
    if (hr == result::kSignatureMissing || hr == result::kSignatureInvalid) ::DeleteFileW(packPath.c_str());
    return hr;
  }
  hr = DecodeFile(packPath, target, expectedSize);
  if (FAILED(hr)) {
    if (failedUrl != nullptr) *failedUrl = url;
    return hr == E_FAIL ? undecodable : hr;
  }
  file->SetPath(target);
  ::DeleteFileW(packPath.c_str());
  return hr;
}

bool SignedReleases() { return !settings::ReleasePublicKey().empty(); }

HRESULT DownloadManifestPack(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file,
                             const IStopSource* stop, RequestThread* thread) {
  // A key that is configured but cannot be read verifies nothing: every
  // pack is refused rather than taken unchecked.
  if (!SignedReleases()) return DownloadPackToFile(failedUrl, url, file, 0, stop, thread, nullptr, result::kNotAPack);
  return DownloadSignedPackToFile(failedUrl, url, file, 0, ReleaseKey(), stop, thread, result::kNotAPack);
}

}  // namespace transfer
