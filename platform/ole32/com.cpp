// The component library's per-thread state and class creation.
#include <objbase.h>
#include <shobjidl.h>

#include "shelllink.h"

namespace {

// Each thread counts its successful initialisations; the model is the first call's.
thread_local int init_count = 0;
// Has meaning only while init_count is above zero; CoUninitialize leaves it alone, and the next
// first call overwrites it.
thread_local DWORD init_model = 0;

// Keeps just the apartment bit, so calls that differ only in other flags count as the same model.
DWORD model_of(DWORD coinit) { return coinit & COINIT_APARTMENTTHREADED; }

}  // namespace

EXTERN_C __declspec_dllexport HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved) return E_INVALIDARG;
  if (init_count > 0) {
    // A refused call leaves the count as it was and needs no CoUninitialize; a call answered with
    // S_FALSE does.
    if (model_of(dwCoInit) != init_model) return RPC_E_CHANGED_MODE;
    ++init_count;
    return S_FALSE;
  }
  init_model = model_of(dwCoInit);
  init_count = 1;
  return S_OK;
}

EXTERN_C __declspec_dllexport HRESULT WINAPI CoInitialize(LPVOID pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

EXTERN_C __declspec_dllexport void WINAPI CoUninitialize(void) {
  if (init_count > 0) --init_count;
}

EXTERN_C __declspec_dllexport HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter,
                                                              DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (init_count == 0) return CO_E_NOTINITIALIZED;
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER) || !IsEqualCLSID(rclsid, CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
  IUnknown* object = ole32::new_shell_link();
  if (!object) return E_OUTOFMEMORY;
  // The object arrives with one reference. QueryInterface adds the caller's, and Release drops the
  // first; if the interface is refused, that Release destroys the object.
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}
