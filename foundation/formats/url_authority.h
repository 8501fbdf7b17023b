#pragma once
// How a download URL must write its server: the host and port as the
// request line and the Host header will carry them to a server or a proxy.
// The system's URL splitter is lenient (it takes blanks, line breaks,
// backslashes and any character into a host, and digits followed by
// anything as a port), and the stacks then send what it split unchanged, or
// after a code-page conversion that can turn a character into "/" or "?".
// These rules keep anything of the kind from reaching the network, and the
// host check keeps every request under the accepted domains. Pure: no
// system calls.

#include <cstdint>
#include <string>
#include <vector>

namespace url_authority {

// A plain DNS name: labels of ASCII letters, digits and "-", joined by
// single dots; no label is empty or starts or ends with "-".
bool IsPlainDnsName(const std::wstring& host);

// 1 to 5 ASCII digits naming a port from 1 to 65535.
bool ParsePortText(const std::wstring& text, uint16_t* port);

// The server part of a URL as it is written.
struct WrittenServer {
  std::wstring host;
  uint16_t port = 0;  // 0: none written, the scheme's own
};

// Reads the server part of url: a scheme, "://", then a plain DNS name,
// optionally ":" and a port, up to the first "/", "?" or "#" or the end.
// False when url holds a control character anywhere, names credentials
// ("@" before the path) or writes its host or port any other way.
bool ReadWrittenServer(const std::wstring& url, WrittenServer* server);

// A control character (U+0000 to U+001F, U+007F) anywhere in text: in a
// request target it would end the request line.
bool HasControlCharacter(const std::wstring& text);

// True when host is strictly longer than one of the suffixes and ends with
// it, ignoring ASCII case. Suffixes are written with their leading dot and
// tried in order.
bool HostHasAcceptedSuffix(const std::wstring& host, const std::vector<std::wstring>& suffixes);

// A plain DNS name with an accepted suffix: the host check of every request.
bool HostIsAccepted(const std::wstring& host, const std::vector<std::wstring>& suffixes);

}  // namespace url_authority
