// DrvEscape of the printer graphics driver with fuzzed codes and buffer sizes, on a device block
// made from the driver's defaults (and now and then on a surface without one). Input: [0..3] the
// escape code, [4..5] the input size, [6..7] the output size, [8] flags: bit 0 no input buffer,
// bit 1 no output buffer, bit 2 no device block; then the input buffer's bytes (zeros past the
// input's end). Each buffer has exactly the size the call is told.
#include <windows.h>
#include <winddi.h>
#include <winplat/modules.h>

#include <memory>

#include "../support/fuzz_support.h"
#include "hooks.h"
#include "pdev.h"

namespace {

constexpr const char16_t* kDriverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RC8800drv.dll";

PDEV* Device() {
  static PDEV* pdev = [] {
    winplat::set_program_path(kDriverPath);
    DrvSetModuleHandle(GetModuleHandleW(nullptr));
    const char16_t* dirs[] = {u"C:\\Windows\\System32\\spool", u"C:\\Windows\\System32\\spool\\drivers",
                              u"C:\\Windows\\System32\\spool\\drivers\\x64",
                              u"C:\\Windows\\System32\\spool\\drivers\\x64\\3"};
    for (const char16_t* d : dirs) CreateDirectoryW(d, nullptr);
    GDIINFO gi{};
    DEVINFO di{};
    WCHAR device[] = u"Tavrel RC8800 Series";
    HSURF patterns[HS_DDI_MAX];
    return reinterpret_cast<PDEV*>(DrvEnablePDEV(nullptr, nullptr, HS_DDI_MAX, patterns, sizeof gi,
                                                 reinterpret_cast<ULONG*>(&gi), sizeof di, &di, nullptr, device,
                                                 nullptr));
  }();
  return pdev;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  Device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root();
  PDEV* pdev = Device();
  if (!pdev) fuzzsupport::Broken("the driver made no device block from its defaults");
  winplat::clear_debug_output();
  fuzzsupport::Input in(data, size);
  const ULONG code = in.U32();
  const ULONG cjIn = in.U16();
  const ULONG cjOut = in.U16();
  const uint8_t flags = in.U8();
  std::unique_ptr<BYTE[]> input(new BYTE[cjIn ? cjIn : 1]());
  std::memcpy(input.get(), in.rest(), std::min<size_t>(cjIn, in.left()));
  std::unique_ptr<BYTE[]> output(new BYTE[cjOut ? cjOut : 1]());
  SURFOBJ so{};
  if (!(flags & 4)) {
    so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
    so.dhsurf = reinterpret_cast<DHSURF>(pdev);
  }
  DisplayListJob* const job = pdev->job.pDLJob;
  DrvEscape(&so, code, cjIn, (flags & 1) ? nullptr : input.get(), cjOut, (flags & 2) ? nullptr : output.get());
  // No escape may put a reference of the caller's in place of the block's display-list job.
  if (pdev->job.pDLJob != job) fuzzsupport::Broken("an escape replaced the display-list job reference");
  DrvDrawEscape(&so, code, nullptr, nullptr, cjIn, (flags & 1) ? nullptr : input.get());
  return 0;
}
