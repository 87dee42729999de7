// The names of the machine and of its user. Both are machine settings of the root (see
// winplat::user_name and winplat::computer_name); the functions live in advapi32.
#pragma once

#include <windef.h>

// Longest user name, in characters, without the terminator.
#define UNLEN 256
// Longest NetBIOS computer name, in characters, without the terminator.
#define MAX_COMPUTERNAME_LENGTH 15

typedef enum _COMPUTER_NAME_FORMAT {
  ComputerNameNetBIOS,
  ComputerNameDnsHostname,
  ComputerNameDnsDomain,
  ComputerNameDnsFullyQualified,
  ComputerNamePhysicalNetBIOS,
  ComputerNamePhysicalDnsHostname,
  ComputerNamePhysicalDnsDomain,
  ComputerNamePhysicalDnsFullyQualified,
  ComputerNameMax
} COMPUTER_NAME_FORMAT;

// *pcbBuffer counts characters (bytes for the A form) including the terminator, on input and on
// output; a small buffer fails with ERROR_INSUFFICIENT_BUFFER and *pcbBuffer set to the size needed.
EXTERN_C BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
EXTERN_C BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);

// The NetBIOS name: the machine's name in upper case, at most MAX_COMPUTERNAME_LENGTH characters.
// On success *nSize is the length without the terminator; a small buffer fails with
// ERROR_BUFFER_OVERFLOW and *nSize set to the size needed with the terminator.
EXTERN_C BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
EXTERN_C BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);

// The DNS forms give the machine's name as it is set; the machine belongs to no DNS domain, so the
// domain is empty and the fully qualified name is the host name. A small buffer fails with
// ERROR_MORE_DATA and *nSize set to the size needed with the terminator.
EXTERN_C BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT NameType, LPWSTR lpBuffer, LPDWORD nSize);
EXTERN_C BOOL WINAPI GetComputerNameExA(COMPUTER_NAME_FORMAT NameType, LPSTR lpBuffer, LPDWORD nSize);

#define GetUserName GetUserNameW
#define GetComputerName GetComputerNameW
#define GetComputerNameEx GetComputerNameExW
