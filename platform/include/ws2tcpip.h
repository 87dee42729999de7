// Name resolution of Windows Sockets 2 (GetAddrInfoW). Names are looked up in the machine's hosts
// file (C:\Windows\System32\drivers\etc\hosts); numeric addresses are taken as they are.
#pragma once

#include <winsock2.h>

#define AI_PASSIVE 0x00000001
#define AI_CANONNAME 0x00000002
#define AI_NUMERICHOST 0x00000004

#define EAI_AGAIN WSATRY_AGAIN
#define EAI_BADFLAGS WSAEINVAL
#define EAI_FAIL WSANO_RECOVERY
#define EAI_FAMILY WSAEAFNOSUPPORT
#define EAI_MEMORY WSA_NOT_ENOUGH_MEMORY
#define EAI_NONAME WSAHOST_NOT_FOUND
#define EAI_NODATA WSANO_DATA

typedef struct addrinfoW {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  PWSTR ai_canonname;
  struct sockaddr* ai_addr;
  struct addrinfoW* ai_next;
} ADDRINFOW, *PADDRINFOW;

static_assert(sizeof(ADDRINFOW) == 48 && offsetof(ADDRINFOW, ai_addr) == 32);

// 0 with a list the caller frees with FreeAddrInfoW, else a WSA error (also set as the thread's
// last error). Without a started library: WSANOTINITIALISED.
EXTERN_C INT WINAPI GetAddrInfoW(PCWSTR pNodeName, PCWSTR pServiceName, const ADDRINFOW* pHints, PADDRINFOW* ppResult);
EXTERN_C void WINAPI FreeAddrInfoW(PADDRINFOW pAddrInfo);

// 1 when the text is an address of the family (AF_INET: dotted decimal; AF_INET6: the IPv6 text
// form) with its bytes in pAddrBuf, 0 when it is not, -1 with WSAEAFNOSUPPORT for another family.
EXTERN_C INT WINAPI inet_pton(INT Family, PCSTR pszAddrString, PVOID pAddrBuf) __asm__("ws2_inet_pton");
#define InetPtonA inet_pton
