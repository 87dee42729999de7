// IP helper functions (iphlpapi).
#pragma once

#include <windef.h>
#include <winerror.h>

#include <iptypes.h>

// Fills AdapterInfo with a linked list of the machine's IPv4 adapters (no loopback), each entry's
// Next pointing into the same buffer. ERROR_BUFFER_OVERFLOW with *SizePointer set to the size
// needed when the buffer is too small or AdapterInfo is NULL; ERROR_INVALID_PARAMETER when
// SizePointer is NULL; ERROR_NO_DATA when the machine has no adapter.
EXTERN_C ULONG WINAPI GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer);
