// The render library (<driver prefix>RDR.DLL): the exported entry points. The driver binds
// Sorter_OpenJob, Sorter_ReceiveMetaData, Sorter_FreeMemBlock and Sorter_CloseJob; the other two
// are for hosts that hand over whole page records.
#include <windows.h>

#include <type_traits>

#include "job/sorterdc.h"

namespace {
HINSTANCE g_hModule = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  (void)lpvReserved;
  if (fdwReason == DLL_PROCESS_ATTACH) g_hModule = hinstDLL;
  return TRUE;
}

EXTERN_C __declspec(dllexport) HANDLE WINAPI Sorter_OpenJob(ShareMemBlk* ring, LPCSTR prefix, LPVOID reserved) {
  (void)reserved;
  return SorterOpenJob(ring, prefix);
}

EXTERN_C __declspec(dllexport) BOOL WINAPI Sorter_ReceiveMetaData(HANDLE job, LPBYTE packet, DWORD length) {
  return SorterReceiveMetaData(job, packet, length);
}

EXTERN_C __declspec(dllexport) BOOL WINAPI Sorter_PaintAPage(HANDLE job, PageInfo* pageInfo) {
  return SorterPaintAPage(job, pageInfo);
}

EXTERN_C __declspec(dllexport) void WINAPI Sorter_FreeMemBlock(HANDLE job) { SorterFreeMemBlock(job); }

EXTERN_C __declspec(dllexport) BOOL WINAPI Sorter_CloseJob(HANDLE job) { return SorterCloseJob(job); }

EXTERN_C __declspec(dllexport) int WINAPI Sorter_PageInfoInit(GDIMETAPAGEHEAD* header, PageInfo* pageInfo) {
  return SorterPageInfoInit(header, pageInfo);
}

// The exports must keep the types the driver binds them with.
static_assert(std::is_same_v<decltype(&Sorter_OpenJob), PFN_SORTER_OPENJOB>);
static_assert(std::is_same_v<decltype(&Sorter_ReceiveMetaData), PFN_SORTER_RECEIVEMETADATA>);
static_assert(std::is_same_v<decltype(&Sorter_FreeMemBlock), PFN_SORTER_FREEMEMBLOCK>);
static_assert(std::is_same_v<decltype(&Sorter_CloseJob), PFN_SORTER_CLOSEJOB>);
