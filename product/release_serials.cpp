#include "product/release_serials.h"

#include "foundation/base/handles.h"
#include "foundation/base/result.h"
#include "foundation/files/log_file.h"
#include "product/registry_key_path.h"
#include "product/release_expiry.h"

namespace release_serial {
namespace {

std::wstring KeyPath() { return keypath::RewriteKeyPath(kSerialsKey); }

}  // namespace

std::uint32_t SerialOf(const ZRIni::Document& manifest) {
  const std::wstring* value = manifest.FindValue(L"main", L"serial");
  return value != nullptr ? ZRIni::ToUInt(*value) : 0;
}

std::uint32_t AcceptedSerial(const std::wstring& manifestName) {
  handles::UniqueRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (::RegQueryValueExW(key.get(), manifestName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value)) {
    return 0;
  }
  return value;
}

HRESULT AcceptSerial(const std::wstring& manifestName, std::uint32_t serial) {
  const std::uint32_t accepted = AcceptedSerial(manifestName);
  if (serial < accepted) {
    GetLog()->WriteLog(L"AcceptSerial: %s serial %u is lower than the accepted %u, refused", manifestName.c_str(),
                       serial, accepted);
    return result::kReleaseRollback;
  }
  if (serial == accepted) return S_OK;
  handles::UniqueRegKey key;
  const LSTATUS created = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                            nullptr, key.put(), nullptr);
  const DWORD value = serial;
  if (created != ERROR_SUCCESS ||
      ::RegSetValueExW(key.get(), manifestName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof(value)) != ERROR_SUCCESS) {
    // Taken without its serial recorded, the release would leave a later
    // run still accepting the older release it replaces, and a mirror could
    // bring that one back unnoticed: it is not taken.
    GetLog()->WriteLog(L"AcceptSerial: %s serial %u could not be recorded, refused", manifestName.c_str(), serial);
    return result::kSerialNotSaved;
  }
  return S_OK;
}

HRESULT AcceptSignedRelease(const std::wstring& manifestName, const ZRIni::Document& manifest) {
  // The validity period first: the serial of a release that is refused
  // must not become the one to beat.
  const HRESULT hr = release_expiry::AcceptExpiry(manifestName, manifest.FindValue(L"main", L"expires"),
                                                  manifest.FindValue(L"main", L"signed"));
  return FAILED(hr) ? hr : AcceptSerial(manifestName, SerialOf(manifest));
}

}  // namespace release_serial
