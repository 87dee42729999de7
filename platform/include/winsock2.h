// Windows Sockets 2, as far as the system uses it: starting and ending the library and the
// address records that name resolution answers with, and the classic resolver and address-text
// functions. No sockets are offered.
#pragma once

#include <windef.h>

#include <cstddef>

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

// Address families (the Windows numbers: AF_INET6 is 23).
#define AF_UNSPEC 0
#define AF_INET 2
#define AF_INET6 23

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

// Errors (WSAGetLastError and the results of the resolver).
#define WSA_NOT_ENOUGH_MEMORY 8
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEAFNOSUPPORT 10047
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004
#define WSATYPE_NOT_FOUND 10109

typedef struct in_addr {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      USHORT s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;
  } S_un;
} IN_ADDR, *PIN_ADDR;

typedef struct sockaddr {
  USHORT sa_family;
  CHAR sa_data[14];
} SOCKADDR, *PSOCKADDR;

typedef struct sockaddr_in {
  short sin_family;
  USHORT sin_port;  // network byte order
  IN_ADDR sin_addr;
  CHAR sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN;

typedef struct in6_addr {
  union {
    UCHAR Byte[16];
    USHORT Word[8];
  } u;
} IN6_ADDR, *PIN6_ADDR;

typedef struct sockaddr_in6 {
  short sin6_family;
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  IN6_ADDR sin6_addr;
  ULONG sin6_scope_id;
} SOCKADDR_IN6, *PSOCKADDR_IN6;

static_assert(sizeof(SOCKADDR) == 16 && sizeof(SOCKADDR_IN) == 16 && sizeof(SOCKADDR_IN6) == 28);
static_assert(sizeof(WSADATA) == 408);

// Starts the library for the version asked (2.2 is the highest; 1.0 and below are refused with
// WSAVERNOTSUPPORTED). Every successful start needs its WSACleanup.
EXTERN_C int WINAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
EXTERN_C int WINAPI WSACleanup(void);
EXTERN_C int WINAPI WSAGetLastError(void);
EXTERN_C void WINAPI WSASetLastError(int iError);

// The classic resolver (one answer per thread, overwritten by the thread's next call) and the
// IPv4 address texts. Names come from the machine's hosts file and literals only. The C library
// has functions of the same names with other records, so these carry names of their own.
typedef struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
} HOSTENT, *PHOSTENT, *LPHOSTENT;
static_assert(sizeof(HOSTENT) == 32 && offsetof(HOSTENT, h_addr_list) == 24);

#define INADDR_NONE 0xffffffffUL
#define INADDR_ANY 0x00000000UL

// Null with WSAHOST_NOT_FOUND (or WSANOTINITIALISED) when the name has no IPv4 address.
EXTERN_C struct hostent* WINAPI gethostbyname(const char* name) __asm__("ws2_gethostbyname");
// The entry of an address the hosts file names (type AF_INET, len 4); null otherwise.
EXTERN_C struct hostent* WINAPI gethostbyaddr(const char* addr, int len, int type) __asm__("ws2_gethostbyaddr");
// The address of "a.b.c.d" (also "a.b.c", "a.b" and "a", parts in decimal, octal or hex), in
// network byte order; INADDR_NONE for anything else, the empty text included.
EXTERN_C ULONG WINAPI inet_addr(const char* cp) __asm__("ws2_inet_addr");
// "a.b.c.d" in a buffer of the thread's, valid until its next call.
EXTERN_C char* WINAPI inet_ntoa(struct in_addr in) __asm__("ws2_inet_ntoa");
