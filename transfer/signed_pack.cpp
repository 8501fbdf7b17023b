#include "transfer/signed_pack.h"

#include "foundation/base/result.h"
#include "foundation/base/settings.h"
#include "foundation/digests/release_signature.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/log_file.h"
#include "transfer/download_operations.h"
#include "transfer/pack_decoder.h"

namespace transfer {
namespace {

const wchar_t kSignatureSuffix[] = L".sig";
constexpr DWORD kSignatureRoom = 4096;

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

// Fetches the signature of the pack read from packPath and checks it over
// those bytes.
HRESULT VerifyPack(const std::wstring& url, const std::wstring& packPath, const std::string& pack,
                   const IStopSource* stop, RequestThread* thread) {
  const std::wstring signatureUrl = SignatureUrlOf(url);
  const std::wstring signaturePath = packPath + kSignatureSuffix;
  CZrUpdWebFile signatureFile(signaturePath);
  // Anything but the 64 bytes of a signature does not verify; one of some
  // other small size is fetched and refused as not verifying, a larger one
  // is not fetched at all.
  signatureFile.SetSizeLimit(kSignatureRoom);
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
  hr = release_signature::DigestOfBytes(release_signature::SignedPathOf(url), pack, &digest);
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

bool SignedReleases() { return !settings::ReleasePublicKey().empty(); }

HRESULT DownloadManifestPack(std::wstring* failedUrl, const wchar_t* url, CZrUpdWebFile* file, std::string* manifest,
                             const IStopSource* stop, RequestThread* thread) {
  if (url == nullptr || file == nullptr || manifest == nullptr) return E_INVALIDARG;
  const std::wstring target = file->Path();
  const std::wstring packPath = target + kPackSuffix;
  // Held in memory, never on disk: only as large as a manifest pack may be.
  const PackLimits limits = PackLimits::ForManifest();
  PackBuffer received(limits.maxPackBytes, packPath);
  RangeRequest range;
  HRESULT hr = DownloadPackBytes(failedUrl, url, &received, &range, stop, thread);
  if (FAILED(hr)) return hr;

  std::string pack;
  hr = result::Guard([&]() -> HRESULT {
    pack = received.Copy();
    return S_OK;
  });
  received.Drop();
  if (SUCCEEDED(hr) && SignedReleases()) {
    hr = ReleaseKey().empty() ? result::kSignatureInvalid : VerifyPack(url, packPath, pack, stop, thread);
  }
  // What is no zlib stream is no manifest's pack: the server sent its .ini,
  // or a page of its own.
  if (SUCCEEDED(hr)) hr = DecodeBytes(pack, limits, manifest, target, result::kNotAPack);
  if (FAILED(hr)) {
    if (hr != result::kCancelled && failedUrl != nullptr) *failedUrl = url;
    return hr;
  }
  const DWORD written = atomic_file::ReplaceWithBytes(target, *manifest);
  if (written != ERROR_SUCCESS) {
    if (failedUrl != nullptr) *failedUrl = url;
    return result::FromWin32(written);
  }
  return S_OK;
}

}  // namespace transfer
