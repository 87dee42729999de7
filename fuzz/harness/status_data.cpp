// The status monitor's readers of device and registry data: a status block decoded into a
// printer's record and section and turned into its text; the rest of the input as a location text
// (UTF-8) and as an address text. Input: [0] job-owner kind, [1..288] the status block (missing
// bytes not reported), then the text.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "../support/fuzz_support.h"
#include "multilancom.h"
#include "querystatus.h"
#include "statusfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WorkFolder();
  if (!BuildStatusPaths()) fuzzsupport::Broken("status paths");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Input in(data, size);
  CThreadQueryStatus worker;
  worker.m_nJobOwnerKind = in.U8() % 3;
  DynamicStatusBlock block;
  std::memset(&block, 0xFF, sizeof block);
  const uint8_t* bytes = nullptr;
  const size_t got = in.Take(sizeof block, &bytes);
  if (got) std::memcpy(&block, bytes, got);

  _ITEMDATA item{};
  lstrcpynW(item.szPrinterName, u"Fuzz Printer", ARRAYSIZE(item.szPrinterName));
  const int decoded = worker.ParseDynamicStatus(block, &item);
  if (decoded != 0 && decoded != 1) fuzzsupport::Broken("decoding", "result " + std::to_string(decoded));
  if (decoded && block.byState > 9) fuzzsupport::Broken("decoding", "an unknown state was decoded");
  WCHAR owner[80];
  const DWORD n = GetPrivateProfileStringW(u"Fuzz Printer", u"JobOwner", u"", owner, ARRAYSIZE(owner), g_szStatusIniFile);
  if (n > 32) fuzzsupport::Broken("job owner", "longer than its field");
  // Nothing from the printer writes a section of its own into the file.
  WCHAR sections[256] = {};
  const DWORD listed = GetPrivateProfileSectionNamesW(sections, ARRAYSIZE(sections), g_szStatusIniFile);
  const std::u16string first(sections);
  if (listed && (first != u"Fuzz Printer" || (first.size() + 1 < listed && sections[first.size() + 1])))
    fuzzsupport::Broken("status file", "a section besides the printer's");
  worker.GetStatusDesc(&item);
  if (wcsnlen(item.szStatusText, ARRAYSIZE(item.szStatusText)) >= ARRAYSIZE(item.szStatusText))
    fuzzsupport::Broken("status text", "not ended within its field");

  // The rest: a location (UTF-8, at most 200 bytes) and an address text.
  std::string text(reinterpret_cast<const char*>(in.rest()), std::min<size_t>(in.left(), 200));
  text = text.substr(0, text.find('\0'));
  WCHAR location[256] = {};
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, location, ARRAYSIZE(location) - 1);
  WCHAR address[64] = {};
  ExtractHostFromLocation(location, address);
  const std::u16string host(address);
  if (host.size() >= 64) fuzzsupport::Broken("location", "address not ended");
  if (host.find_first_of(u"/[]") != std::u16string::npos) fuzzsupport::Broken("location", "host with a path or bracket");
  IsValidIpText(location);
  const bool v4 = IsIPv4Text(text.c_str());
  if (v4 && !IsIpAddressText(text.c_str())) fuzzsupport::Broken("address text", "IPv4 text not an address: " + text);
  if (v4 && text.size() > 15) fuzzsupport::Broken("address text", "IPv4 text too long: " + text);
  return 0;
}
