// advapi32: the names of the user and of the machine, both settings of the machine root.
#include <machineinfo.h>

#include <errhandlingapi.h>
#include <winerror.h>

#include <winplat/root.h>
#include <winplat/wtext.h>

#include <cstring>
#include <string>

namespace {

// The NetBIOS form of the machine's name: upper case, cut to the length NetBIOS allows.
std::u16string netbios_name() {
  std::u16string n = winplat::to_utf16(winplat::computer_name());
  // The cut counts UTF-16 units and comes before the upper-casing, so a 20-unit name keeps its
  // first 15.
  if (n.size() > MAX_COMPUTERNAME_LENGTH) n.resize(MAX_COMPUTERNAME_LENGTH);
  for (auto& c : n) c = winplat::upcase(c);
  return n;
}

// ok tells an unknown type apart from a name that is validly empty; callers must test it, since
// both cases return an empty string.
std::u16string dns_name(COMPUTER_NAME_FORMAT type, bool& ok) {
  ok = true;
  switch (type) {
    case ComputerNameNetBIOS:
    case ComputerNamePhysicalNetBIOS:
      return netbios_name();
    case ComputerNameDnsHostname:
    case ComputerNamePhysicalDnsHostname:
    case ComputerNameDnsFullyQualified:
    case ComputerNamePhysicalDnsFullyQualified:
      return winplat::to_utf16(winplat::computer_name());
    case ComputerNameDnsDomain:
    case ComputerNamePhysicalDnsDomain:
      // The machine has no DNS domain, which is a success: the caller gets just a terminator and a
      // length of 0.
      return {};
    default:
      ok = false;
      return {};
  }
}

// Copies text and its terminator when it fits. On success *size is set by the caller's rule; on
// failure *size is the size needed with the terminator and the last error is set to too_small.
template <class Ch>
bool copy_out(const std::basic_string<Ch>& text, Ch* buffer, DWORD* size, DWORD too_small) {
  // Sizes count characters of Ch, not bytes, and the sum is made in 64 bits so that adding the
  // terminator cannot wrap. For "PC01" need is 5: a *size of 4 fails and becomes 5.
  const uint64_t need = uint64_t{text.size()} + 1;
  // A null buffer is a size query whatever *size holds, and it ends as a failure with too_small
  // like a short buffer.
  if (!buffer || *size < need) {
    *size = static_cast<DWORD>(need);
    SetLastError(too_small);
    return false;
  }
  std::memcpy(buffer, text.data(), text.size() * sizeof(Ch));
  buffer[text.size()] = 0;
  return true;
}

}  // namespace

EXTERN_C BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  if (!pcbBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = winplat::to_utf16(winplat::user_name());
  // On success the user name functions count the terminator, so "user" gives 5, while the computer
  // name functions below leave it out.
  if (!copy_out(name, lpBuffer, pcbBuffer, ERROR_INSUFFICIENT_BUFFER)) return FALSE;
  *pcbBuffer = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}

EXTERN_C BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  if (!pcbBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The name stays in UTF-8 here, so the size is in bytes and can exceed the count the W form
  // reports.
  std::string name = winplat::user_name();
  if (!copy_out(name, lpBuffer, pcbBuffer, ERROR_INSUFFICIENT_BUFFER)) return FALSE;
  *pcbBuffer = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}

EXTERN_C BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = netbios_name();
  // A short buffer reports ERROR_BUFFER_OVERFLOW here, not the ERROR_INSUFFICIENT_BUFFER of the
  // user name functions.
  if (!copy_out(name, lpBuffer, nSize, ERROR_BUFFER_OVERFLOW)) return FALSE;
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}

EXTERN_C BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The cut to NetBIOS length was made in UTF-16 units, so a name with non-ASCII letters can take
  // more bytes than that limit.
  std::string name = winplat::to_utf8(netbios_name());
  if (!copy_out(name, lpBuffer, nSize, ERROR_BUFFER_OVERFLOW)) return FALSE;
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}

EXTERN_C BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT NameType, LPWSTR lpBuffer, LPDWORD nSize) {
  bool ok;
  std::u16string name = dns_name(NameType, ok);
  if (!ok || !nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With an empty domain name, a null buffer fails with *nSize set to 1, and a one-character
  // buffer succeeds with 0.
  if (!copy_out(name, lpBuffer, nSize, ERROR_MORE_DATA)) return FALSE;
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}

EXTERN_C BOOL WINAPI GetComputerNameExA(COMPUTER_NAME_FORMAT NameType, LPSTR lpBuffer, LPDWORD nSize) {
  bool ok;
  std::string name = winplat::to_utf8(dns_name(NameType, ok));
  // dns_name has set ok on every path by now, so it is never read uninitialised.
  if (!ok || !nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!copy_out(name, lpBuffer, nSize, ERROR_MORE_DATA)) return FALSE;
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}
