// Windows Sockets 2 without a network: the library's start and end, and name resolution from the
// machine's hosts file (GetAddrInfoW and the classic gethostbyname/gethostbyaddr), so that programs and tests resolve the names the machine is given and
// nothing else. Numeric addresses are converted without a lookup.
#include <windows.h>
#include <ws2tcpip.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The host's text-to-address conversion (its own header would bring the host's socket records,
// whose names are the Windows ones).
extern "C" int HostInetPton(int af, const char* src, void* dst) __asm__("inet_pton");

namespace {

// Successful WSAStartup calls not yet matched by WSACleanup. The resolver functions refuse to work
// while it is zero; the address text functions do not look at it.
std::atomic<int> g_started{0};

constexpr const char16_t* kHostsFile = u"C:\\Windows\\System32\\drivers\\etc\\hosts";
// 1 MiB, or 256 full reads of the 4096-byte buffer in read_hosts, which stops before a chunk that
// would pass it and keeps the text read so far.
constexpr DWORD kMaxHostsBytes = 1u << 20;

// Records the error where WSAGetLastError finds it and returns the same code, so that GetAddrInfoW
// can set and return it in one statement.
int fail(int error) {
  SetLastError(static_cast<DWORD>(error));
  return error;
}

std::string utf8(PCWSTR s) {
  // A length of -1 makes the count include the terminator, which is cut off again below: "abc"
  // gives n = 4 and a string of 3.
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n) - 1);
  return out;
}

// Folds only the letters A to Z. Other bytes, including those of UTF-8 sequences, must match
// exactly.
bool equal_nocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One address of an answer: the family and its bytes (4 or 16).
struct Address {
  int family;
  unsigned char bytes[16];
};

// A numeric address in the dotted IPv4 or the IPv6 text form.
bool numeric(const std::string& text, Address* out) {
  // The host numbers the families its own way, so its 2 and 10 go in and the Windows constants are
  // stored. AF_INET6 in particular differs: 23 on Windows.
  if (HostInetPton(2 /* the host's AF_INET */, text.c_str(), out->bytes) == 1) {
    out->family = AF_INET;
    return true;
  }
  if (HostInetPton(10 /* the host's AF_INET6 */, text.c_str(), out->bytes) == 1) {
    out->family = AF_INET6;
    return true;
  }
  return false;
}

std::string read_hosts() {
  HANDLE h = CreateFileW(kHostsFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0 && text.size() + got <= kMaxHostsBytes)
    text.append(buf, got);
  CloseHandle(h);
  return text;
}

// One line of the hosts file: an address and the names it gives.
struct HostsLine {
  Address address;
  std::vector<std::string> names;
};

// The hosts file's lines that begin with an address, in the file's order.
std::vector<HostsLine> hosts_lines() {
  std::vector<HostsLine> lines;
  const std::string text = read_hosts();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t hash = line.find('#');
    // Everything from the "#" on is a comment, whether it starts the line or follows the names.
    if (hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      // Each word is the run from i to j. Carriage returns count as blanks, so a file with CRLF
      // line ends does not leave one stuck to the last name.
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    // An address without a name is skipped, so each line kept has at least one name; gethostbyaddr
    // takes names[0] relying on this.
    if (words.size() < 2) continue;
    HostsLine h;
    if (!numeric(words[0], &h.address)) continue;
    h.names.assign(words.begin() + 1, words.end());
    lines.push_back(std::move(h));
  }
  return lines;
}

// The addresses the hosts file gives a name, in the file's order.
std::vector<Address> lookup_hosts(const std::string& name) {
  std::vector<Address> found;
  for (const HostsLine& h : hosts_lines())
    for (const std::string& n : h.names)
      if (equal_nocase(n, name)) {
        found.push_back(h.address);
        // One address per line, even if the line repeats the name. The same address on two
        // matching lines does appear twice.
        break;
      }
  return found;
}

void free_list(PADDRINFOW p) {
  while (p) {
    // The link has to be read before the node that holds it is deleted.
    PADDRINFOW next = p->ai_next;
    delete[] reinterpret_cast<BYTE*>(p->ai_addr);
    delete[] p->ai_canonname;
    delete p;
    p = next;
  }
}

}  // namespace

EXTERN_C int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  if (!lpWSAData) return WSAEINVAL;
  const BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
  // The major version is in the low byte and the minor in the high one. Versions below 1.1 are
  // refused before the caller's structure is written or the start counted.
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  // The highest version this library offers is 2.2; a caller asking more gets 2.2.
  lpWSAData->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? MAKEWORD(2, 2) : wVersionRequested;
  lpWSAData->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(lpWSAData->szDescription, "WinSock 2.0");
  std::strcpy(lpWSAData->szSystemStatus, "Running");
  g_started.fetch_add(1);
  return 0;
}

EXTERN_C int WINAPI WSACleanup(void) {
  int n = g_started.load();
  // Lowers the count without ever taking it below zero. A failed exchange reloads n, so if two
  // threads race for a count of 1, one takes it to 0 and the other sees 0 and reports the error.
  while (n > 0 && !g_started.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) {
    SetLastError(WSANOTINITIALISED);
    return -1;  // SOCKET_ERROR
  }
  return 0;
}

// Socket errors share the thread's ordinary last-error value, so another Win32 call made in
// between can replace them.
EXTERN_C int WINAPI WSAGetLastError(void) { return static_cast<int>(GetLastError()); }
EXTERN_C void WINAPI WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

EXTERN_C INT WINAPI GetAddrInfoW(PCWSTR pNodeName, PCWSTR pServiceName, const ADDRINFOW* pHints,
                                 PADDRINFOW* ppResult) {
  // Cleared before any check, so the caller holds a null list on each failure return.
  if (ppResult) *ppResult = nullptr;
  if (g_started.load() <= 0) return fail(WSANOTINITIALISED);
  if (!ppResult || (!pNodeName && !pServiceName)) return fail(WSAHOST_NOT_FOUND);
  const int family = pHints ? pHints->ai_family : AF_UNSPEC;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return fail(WSAEAFNOSUPPORT);
  const int flags = pHints ? pHints->ai_flags : 0;

  USHORT port = 0;
  if (pServiceName && *pServiceName) {
    unsigned long v = 0;
    for (PCWSTR c = pServiceName; *c; ++c) {
      // Only decimal port numbers are accepted, not service names. Testing v before it is
      // multiplied keeps a long run of digits from overflowing; a value that passes 65535 on its
      // last digit, such as 65536, is caught after the loop.
      if (*c < u'0' || *c > u'9' || v > 65535) return fail(WSATYPE_NOT_FOUND);
      v = v * 10 + static_cast<unsigned long>(*c - u'0');
    }
    if (v > 65535) return fail(WSATYPE_NOT_FOUND);
    port = static_cast<USHORT>(v);
  }

  std::vector<Address> found;
  // A null node name stands for the IPv4 loopback address, which then takes the numeric path
  // below.
  const std::string name = pNodeName ? utf8(pNodeName) : std::string("127.0.0.1");
  Address a;
  if (numeric(name, &a)) {
    found.push_back(a);
  } else {
    // With this flag the caller wants no lookup, so text that is not an address fails before the
    // hosts file is read.
    if (flags & AI_NUMERICHOST) return fail(WSAHOST_NOT_FOUND);
    if (name.empty()) return fail(WSAHOST_NOT_FOUND);
    found = lookup_hosts(name);
  }
  // tail points at the link to fill next, first head and then the last node's ai_next, so the list
  // keeps the order of found without a special case for its first node.
  PADDRINFOW head = nullptr, *tail = &head;
  for (const Address& f : found) {
    if (family != AF_UNSPEC && f.family != family) continue;
    auto* info = new (std::nothrow) ADDRINFOW{};
    const size_t len = f.family == AF_INET ? sizeof(SOCKADDR_IN) : sizeof(SOCKADDR_IN6);
    // The trailing () zeroes the bytes, so the address fields not set below are zero.
    BYTE* raw = info ? new (std::nothrow) BYTE[len]() : nullptr;
    if (!raw) {
      // Either allocation may have failed, and deleting a null info is harmless. This node is not
      // linked yet, so it is freed apart from the finished ones.
      delete info;
      free_list(head);
      return fail(WSA_NOT_ENOUGH_MEMORY);
    }
    // Swaps the two bytes into network order: port 80 is 0x0050 and is stored as 0x5000.
    const USHORT net_port = static_cast<USHORT>((port >> 8) | (port << 8));
    if (f.family == AF_INET) {
      auto* sin = reinterpret_cast<SOCKADDR_IN*>(raw);
      sin->sin_family = AF_INET;
      sin->sin_port = net_port;
      std::memcpy(&sin->sin_addr, f.bytes, 4);
    } else {
      auto* sin6 = reinterpret_cast<SOCKADDR_IN6*>(raw);
      sin6->sin6_family = AF_INET6;
      sin6->sin6_port = net_port;
      std::memcpy(&sin6->sin6_addr, f.bytes, 16);
    }
    info->ai_family = f.family;
    info->ai_socktype = pHints ? pHints->ai_socktype : 0;
    info->ai_protocol = pHints ? pHints->ai_protocol : 0;
    info->ai_addrlen = len;
    info->ai_addr = reinterpret_cast<sockaddr*>(raw);
    *tail = info;
    tail = &info->ai_next;
  }
  // Tells two failures apart: the name has no address at all, or it has some but none of the
  // family asked for.
  if (!head) return fail(found.empty() ? WSAHOST_NOT_FOUND : WSANO_DATA);
  *ppResult = head;
  return 0;
}

EXTERN_C void WINAPI FreeAddrInfoW(PADDRINFOW pAddrInfo) { free_list(pAddrInfo); }

// ---- the classic resolver and address texts -----------------------------------------------------

namespace {

// The answer of the thread's last gethostbyname or gethostbyaddr.
struct HostEntry {
  HOSTENT entry{};
  std::string name;
  std::vector<std::array<char, 4>> addresses;
  std::vector<char*> list;
  char* no_aliases[1] = {nullptr};
};
thread_local HostEntry t_host;

HOSTENT* answer(const std::string& name, const std::vector<Address>& found) {
  HostEntry& h = t_host;
  h.name = name;
  h.addresses.clear();
  // Only IPv4 addresses fit this form of answer. A name that has nothing but IPv6 ones ends as not
  // found.
  for (const Address& a : found)
    if (a.family == AF_INET) h.addresses.push_back({static_cast<char>(a.bytes[0]), static_cast<char>(a.bytes[1]),
                                                    static_cast<char>(a.bytes[2]), static_cast<char>(a.bytes[3])});
  if (h.addresses.empty()) {
    fail(WSAHOST_NOT_FOUND);
    return nullptr;
  }
  h.list.clear();
  // The pointers are taken in a second pass, once addresses is complete, because adding to the
  // vector could move its elements and leave earlier pointers dangling.
  for (auto& a : h.addresses) h.list.push_back(a.data());
  h.list.push_back(nullptr);
  h.entry.h_name = h.name.data();
  h.entry.h_aliases = h.no_aliases;
  h.entry.h_addrtype = AF_INET;
  h.entry.h_length = 4;
  h.entry.h_addr_list = h.list.data();
  return &h.entry;
}

// One part of an inet_addr text: decimal, octal after "0", hex after "0x".
bool inet_part(const char*& p, unsigned long long* value) {
  int base = 10;
  // The leading 0 is not skipped for octal, so a plain "0" still has a digit to read and gives 0.
  if (*p == '0') {
    base = 8;
    if (p[1] == 'x' || p[1] == 'X') {
      base = 16;
      p += 2;
    }
  }
  const char* start = p;
  unsigned long long v = 0;
  for (;; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    // Reached by 8 or 9 in an octal part: "08" is refused, not read as decimal.
    if (d >= base) return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Checked after each digit, so v stays within 32 bits and the next multiplication cannot
    // overflow.
    if (v > 0xFFFFFFFFull) return false;
  }
  // No digits were read, as in an empty part or "0x" alone. Octal is exempt because its leading 0
  // is itself a digit.
  if (p == start && base != 8) return false;
  *value = v;
  return true;
}

}  // namespace

EXTERN_C struct hostent* WINAPI gethostbyname(const char* name) {
  if (g_started.load() <= 0) {
    fail(WSANOTINITIALISED);
    return nullptr;
  }
  if (!name || !*name) {
    fail(WSAHOST_NOT_FOUND);
    return nullptr;
  }
  Address a;
  // A numeric name is answered without reading the hosts file, and the text itself becomes h_name.
  if (numeric(name, &a)) return answer(name, {a});
  return answer(name, lookup_hosts(name));
}

EXTERN_C struct hostent* WINAPI gethostbyaddr(const char* addr, int len, int type) {
  if (g_started.load() <= 0) {
    fail(WSANOTINITIALISED);
    return nullptr;
  }
  if (!addr || type != AF_INET || len != 4) {
    // The family is judged first, so a wrong type is reported as such even when the pointer or the
    // length is bad too.
    fail(type != AF_INET ? WSAEAFNOSUPPORT : WSAEFAULT);
    return nullptr;
  }
  // The first name the hosts file gives this address.
  for (const HostsLine& h : hosts_lines())
    if (h.address.family == AF_INET && std::memcmp(h.address.bytes, addr, 4) == 0) return answer(h.names[0], {h.address});
  fail(WSAHOST_NOT_FOUND);
  return nullptr;
}

EXTERN_C ULONG WINAPI inet_addr(const char* cp) {
  if (!cp || !*cp) return INADDR_NONE;
  unsigned long long parts[4];
  int count = 0;
  const char* p = cp;
  for (;;) {
    // Refuses a fifth part before it could be written past the array. Text ending in a dot fails
    // here as well, because the part after the dot is empty.
    if (count == 4 || !inet_part(p, &parts[count])) return INADDR_NONE;
    ++count;
    if (*p != '.') break;
    ++p;
  }
  // Trailing white space ends the text; anything else makes it no address.
  if (*p && *p != ' ' && *p != '\t') return INADDR_NONE;
  unsigned long long value = 0;
  // Each part but the last fills one byte, from the top down. The last fills all the bytes that
  // remain, so "127.1" gives 0x7F000000 | 1 = 0x7F000001.
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 255) return INADDR_NONE;
    value |= parts[i] << (24 - 8 * i);
  }
  const unsigned long long last = parts[count - 1];
  // The limit shrinks with the number of parts: 0xFFFFFFFF for one, 0xFFFFFF for two, 0xFFFF for
  // three and 255 for four.
  if (last > (0xFFFFFFFFull >> (8 * (count - 1)))) return INADDR_NONE;
  value |= last;
  // Network byte order: the first part in the lowest byte.
  const ULONG host = static_cast<ULONG>(value);
  // Reverses the four bytes: 0x7F000001 becomes 0x0100007F, which lies in memory as 127, 0, 0, 1.
  return (host >> 24) | ((host >> 8) & 0xFF00) | ((host << 8) & 0xFF0000) | (host << 24);
}

EXTERN_C char* WINAPI inet_ntoa(struct in_addr in) {
  thread_local char text[16];
  const UCHAR* b = &in.S_un.S_un_b.s_b1;
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

EXTERN_C INT WINAPI inet_pton(INT Family, PCSTR pszAddrString, PVOID pAddrBuf) {
  if (Family != AF_INET && Family != AF_INET6) {
    fail(WSAEAFNOSUPPORT);
    return -1;
  }
  if (!pszAddrString || !pAddrBuf) {
    fail(WSAEFAULT);
    return -1;
  }
  // Returns 1 for an address and 0 for text that is not one, without setting an error; -1 is kept
  // for the bad arguments above.
  return HostInetPton(Family == AF_INET ? 2 : 10, pszAddrString, pAddrBuf) == 1 ? 1 : 0;
}
