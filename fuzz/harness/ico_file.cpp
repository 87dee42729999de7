// Icon files (.ico) and icon images: the input's tail is a file that LoadImageW(IMAGE_ICON,
// LR_LOADFROMFILE) reads, or one icon image (an RT_ICON resource) for CreateIconFromResourceEx.
// An icon that loads is taken apart with GetIconInfo, drawn in its normal, image and mask forms
// onto a small memory DC, and destroyed.
//
// Input: [0] flags: bits 0-1 the size asked (its own, 16, 32, 48), bit 2 LR_DEFAULTSIZE, bit 3 an
// icon image rather than a file, bit 4 LR_MONOCHROME; then the bytes.
#include <windows.h>

#include <vector>

#include "../support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Input in(data, size);
  const uint8_t flags = in.U8();
  static const int kSizes[] = {0, 16, 32, 48};
  const int want = kSizes[flags & 3];
  const UINT load = ((flags & 4) ? LR_DEFAULTSIZE : 0) | ((flags & 16) ? LR_MONOCHROME : 0);
  HICON icon = nullptr;
  if (flags & 8) {
    // Exactly the input's bytes, so that a read past them is caught.
    std::vector<BYTE> image(in.rest(), in.rest() + in.left());
    icon = CreateIconFromResourceEx(image.empty() ? nullptr : image.data(), static_cast<DWORD>(image.size()), TRUE,
                                    0x00030000, want, want, load);
  } else {
    fuzzsupport::WriteHostFile(fuzzsupport::Root().host("fuzz/icon.ico"), in.rest(), in.left());
    icon = static_cast<HICON>(LoadImageW(nullptr, u"C:\\fuzz\\icon.ico", IMAGE_ICON, want, want, LR_LOADFROMFILE | load));
  }
  if (!icon) return 0;
  ICONINFO info{};
  if (GetIconInfo(icon, &info)) {
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(dc, 64, 64);
  HGDIOBJ old = SelectObject(dc, surface);
  for (UINT how : {UINT{DI_NORMAL}, UINT{DI_IMAGE}, UINT{DI_MASK}}) DrawIconEx(dc, 1, 2, icon, 0, 0, 0, nullptr, how);
  DrawIconEx(dc, 0, 0, icon, 40, 17, 0, nullptr, DI_NORMAL);
  DrawIcon(dc, 3, 3, icon);
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
  DestroyIcon(icon);
  return 0;
}
