// The IPv4 and IPv6 text parsers of port discovery, checked against the C library's inet_pton,
// and the same text through the address lookup that port discovery falls back on (GetAddrInfoW,
// numeric only) and its literal test. The input is the text (cut at its first NUL).
//
// What the parsers accept and the bytes they give must match inet_pton's, with one known
// difference: the port's own parser takes a dotted part with leading zeros ("010") as decimal,
// where inet_pton refuses it.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "../support/fuzz_support.h"
#include "portinfo.h"

// The C library's parser, under a name of its own: the Windows headers' families differ.
extern "C" int HostInetPton(int family, const char* text, void* out) __asm__("inet_pton");

namespace {

constexpr int kHostInet = 2, kHostInet6 = 10;  // the C library's AF_INET and AF_INET6

// True when a dotted part of the text starts with a 0 followed by another digit.
bool HasLeadingZero(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const bool partStart = i == 0 || text[i - 1] == '.' || text[i - 1] == ':';
    if (partStart && text[i] == '0' && text[i + 1] >= '0' && text[i + 1] <= '9') return true;
  }
  return false;
}

void Compare(const char* what, const std::string& text, int ours, const BYTE* ourBytes, int family, size_t n) {
  BYTE theirs[16] = {};
  const int theirResult = HostInetPton(family, text.c_str(), theirs);
  if (ours && theirResult == 1) {
    if (std::memcmp(ourBytes, theirs, n) != 0) fuzzsupport::Broken(what, "gives other bytes than inet_pton: " + text);
  } else if (ours && !HasLeadingZero(text)) {
    fuzzsupport::Broken(what, "accepts what inet_pton refuses: " + text);
  } else if (!ours && theirResult == 1) {
    fuzzsupport::Broken(what, "refuses what inet_pton accepts: " + text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256) return 0;
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  BYTE v4[4] = {}, v6[16] = {};
  Compare("ParseIPv4Text", text, ParseIPv4Text(text.c_str(), v4), v4, kHostInet, sizeof v4);
  Compare("ParseIPv6Text", text, ParseIPv6Text(text.c_str(), v6), v6, kHostInet6, sizeof v6);

  std::u16string wide;
  for (unsigned char c : text) wide += static_cast<char16_t>(c);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) == 0) {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICHOST;
    PADDRINFOW result = nullptr;
    if (GetAddrInfoW(wide.c_str(), nullptr, &hints, &result) == 0) FreeAddrInfoW(result);
    WSACleanup();
  }
  return 0;
}
