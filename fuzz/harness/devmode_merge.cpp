// The print settings record's merges, copy-out and the spooler's conversion (DrvConvertDevMode) with
// a caller's record from the input. The caller's buffer holds what its header announces (dmSize
// plus dmDriverExtra), the input's bytes first and zeros after them; every output buffer has
// exactly the size the call is told.
//
// Input: [0] flags: bit 0 the working record has no driver version, bit 1 the copy-out has the
// caller's record as its reference, bits 2-3 the conversion mode, bit 4 a Letter country;
// [1..2] the copy-out's buffer size; [3..4] the conversion's buffer size; then the caller's record.
#include <windows.h>
#include <winddiui.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/fuzz_support.h"
#include "devmode.h"

namespace {

BOOL FakePrinter(LPCWSTR printer, LPWSTR driver, DWORD cch) {
  (void)printer;
  const WCHAR name[] = u"Tavrel RC8800 Series";
  if (cch < ARRAYSIZE(name)) return FALSE;
  std::memcpy(driver, name, sizeof name);
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root();
  fuzzsupport::Input in(data, size);
  const uint8_t flags = in.U8();
  const DWORD cbOut = in.U16() % 20001;
  LONG cbNeeded = in.U16() % 20001;
  winplat::set_root_setting("Country", (flags & 16) ? "1" : "49");

  std::vector<BYTE> caller(in.rest(), in.rest() + in.left());
  if (caller.size() < offsetof(DEVMODEW, dmFields)) caller.resize(offsetof(DEVMODEW, dmFields));
  WORD dmSize, dmExtra;
  std::memcpy(&dmSize, caller.data() + offsetof(DEVMODEW, dmSize), 2);
  std::memcpy(&dmExtra, caller.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
  if (caller.size() < size_t{dmSize} + dmExtra) caller.resize(size_t{dmSize} + dmExtra);
  // Exactly the caller's bytes, so that a read past them is caught.
  std::unique_ptr<BYTE[]> record(new BYTE[caller.size()]);
  std::memcpy(record.get(), caller.data(), caller.size());
  const DEVMODEW* pIn = reinterpret_cast<const DEVMODEW*>(record.get());

  std::unique_ptr<XPSDEVMODE> working(new XPSDEVMODE());
  FillDefaultDevmode(&working->dm, u"Tavrel RC8800 Series");
  FillDefaultOemDev(&working->oem, u"Tavrel RC8800 Series");
  if (flags & 1) working->dm.dmDriverVersion = 0;
  // The public fields alone, merged into a copy of the defaults (this merge does not insist on the
  // caller's record being of the current size).
  std::unique_ptr<XPSDEVMODE> publicOnly(new XPSDEVMODE(*working));
  MergePublicDevmodeFields(publicOnly.get(), pIn);
  ValidateAndMergeDevmode(working.get(), pIn);

  std::unique_ptr<BYTE[]> out(new BYTE[cbOut ? cbOut : 1]);
  CopyDevmodeOut(working.get(), (flags & 2) ? pIn : nullptr, reinterpret_cast<DEVMODEW*>(out.get()), cbOut);

  static const DWORD kModes[] = {CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT, 0};
  // A conversion's output holds a record of its own, made from the defaults as a caller's would be,
  // whose header names the whole buffer (at least its public part); *pcbNeeded may say less.
  const size_t cbConverted = std::max<size_t>(cbNeeded, sizeof(DEVMODEW));
  std::unique_ptr<BYTE[]> converted(new BYTE[cbConverted]());
  std::memcpy(converted.get(), &working->dm, sizeof(DEVMODEW));
  DEVMODEW* o = reinterpret_cast<DEVMODEW*>(converted.get());
  o->dmSize = sizeof(DEVMODEW);
  o->dmDriverExtra = static_cast<WORD>(cbConverted - sizeof(DEVMODEW));
  ConvertDevMode(u"Office", pIn, reinterpret_cast<DEVMODEW*>(converted.get()), &cbNeeded, kModes[(flags >> 2) & 3],
                 FakePrinter);
  return 0;
}
