// Icons: chosen from a module's icon group by size, checked before they are read, drawn by the
// AND and XOR rule of their masks (or by their alpha), the system's own pictures, and icon
// statics in a dialog compared with a stored picture.
#include <windows.h>
#include <winplat/paint.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <stored_picture_check.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/icons.h"
#include "resources/resfixture.h"

namespace tu = winplat::testuser;

namespace {

constexpr COLORREF kGround = RGB(40, 80, 120);
constexpr COLORREF kInverted = RGB(255 - 40, 255 - 80, 255 - 120);
constexpr COLORREF kRed = RGB(220, 20, 20);
constexpr COLORREF kGreen = RGB(20, 180, 40);
constexpr COLORREF kBlue = RGB(30, 60, 200);

// A 64 x 64 surface filled with kGround, an icon drawn on it at (8, 8), and its pixels read.
class Canvas {
 public:
  Canvas() {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bm_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bm_);
    HBRUSH b = CreateSolidBrush(kGround);
    RECT all{0, 0, 64, 64};
    FillRect(dc_, &all, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bm_);
  }
  HDC dc() const { return dc_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, 8 + x, 8 + y); }

 private:
  HBITMAP bm_;
  HDC dc_;
  HGDIOBJ old_;
};

SIZE icon_size(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return SIZE{0, 0};
  BITMAP bm{};
  GetObjectW(info.hbmMask, sizeof bm, &bm);
  const SIZE s{bm.bmWidth, info.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  return s;
}

HINSTANCE program() { return GetModuleHandleW(nullptr); }

// The 32 x 32 image of the pattern icon: red on the left; on the right the top half lets the
// ground through (AND 1, XOR black) and the bottom half inverts it (AND 1, XOR white).
void expect_pattern(const Canvas& c, int side) {
  const int half = side / 2;
  EXPECT_EQ(c.at(1, 1), kRed);
  EXPECT_EQ(c.at(half - 1, side - 1), kRed);
  EXPECT_EQ(c.at(half + 1, 1), kGround);
  EXPECT_EQ(c.at(side - 1, half - 1), kGround);
  EXPECT_EQ(c.at(half + 1, half + 1), kInverted);
  EXPECT_EQ(c.at(side - 1, side - 1), kInverted);
  EXPECT_EQ(c.at(side, side), kGround);  // nothing drawn past the icon
}

}  // namespace

// The group's image that fits best is taken and brought to the size asked; with no size, the
// image for the standard size keeps its own.
TEST(Icons, TheGroupsBestImageIsTakenAndSized) {
  winplat::FreshRoot root;
  struct Case {
    int cx, cy;
    UINT flags;
    int side;         // the icon's size
    bool green;       // the 16 x 16 image (else the 32 x 32 pattern)
  } cases[] = {
      {16, 16, 0, 16, true},
      {32, 32, 0, 32, false},
      {0, 0, LR_DEFAULTSIZE, 32, false},
      {0, 0, 0, 32, false},
      {48, 48, 0, 48, false},  // the largest image, enlarged
      {24, 24, 0, 24, false},  // the larger of the two, reduced
      {20, 20, 0, 20, true},   // nearer 16 than 32
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.cx) + " x " + std::to_string(k.cy));
    auto icon = static_cast<HICON>(LoadImageW(program(), MAKEINTRESOURCEW(IDI_PATTERN), IMAGE_ICON, k.cx, k.cy, k.flags));
    ASSERT_NE(icon, nullptr);
    const SIZE s = icon_size(icon);
    EXPECT_EQ(s.cx, k.side);
    EXPECT_EQ(s.cy, k.side);
    Canvas c;
    ASSERT_TRUE(DrawIconEx(c.dc(), 8, 8, icon, 0, 0, 0, nullptr, DI_NORMAL));
    if (k.green) {
      EXPECT_EQ(c.at(0, 0), kGreen);
      EXPECT_EQ(c.at(k.side - 1, k.side - 1), kGreen);
      EXPECT_EQ(c.at(k.side, k.side), kGround);
    } else {
      expect_pattern(c, k.side);
    }
    EXPECT_TRUE(DestroyIcon(icon));
  }
  // The same from the icon file itself, copied into the machine's temporary folder.
  std::ifstream in(std::string(USER32_TEST_DATA) + "/../resources/pattern.ico", std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 6u);
  char16_t dir[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, dir), 0u);
  const std::u16string path = std::u16string(dir) + u"pattern.ico";
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(f);
  auto from_file = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(from_file, nullptr);
  Canvas c;
  DrawIconEx(c.dc(), 8, 8, from_file, 0, 0, 0, nullptr, DI_NORMAL);
  expect_pattern(c, 32);
  DestroyIcon(from_file);
}

// DI_MASK alone ANDs the mask in, DI_IMAGE alone copies the image; the brush fills first; an
// image with alpha is blended by it whatever its mask says.
TEST(Icons, DrawingFollowsTheMasksAndTheAlpha) {
  HICON icon = LoadIconW(program(), MAKEINTRESOURCEW(IDI_PATTERN));
  ASSERT_NE(icon, nullptr);
  {
    Canvas c;
    DrawIconEx(c.dc(), 8, 8, icon, 32, 32, 0, nullptr, DI_MASK);
    EXPECT_EQ(c.at(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(c.at(20, 1), kGround);
    EXPECT_EQ(c.at(20, 20), kGround);
  }
  {
    Canvas c;
    DrawIconEx(c.dc(), 8, 8, icon, 32, 32, 0, nullptr, DI_IMAGE);
    EXPECT_EQ(c.at(1, 1), kRed);
    EXPECT_EQ(c.at(20, 1), RGB(0, 0, 0));
    EXPECT_EQ(c.at(20, 20), RGB(255, 255, 255));
  }
  {
    Canvas c;
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    DrawIconEx(c.dc(), 8, 8, icon, 32, 32, 0, white, DI_NORMAL);
    EXPECT_EQ(c.at(20, 1), RGB(255, 255, 255));  // the brush shows through
    EXPECT_EQ(c.at(20, 20), RGB(0, 0, 0));       // and is inverted
  }
  HICON alpha = LoadIconW(program(), MAKEINTRESOURCEW(IDI_ALPHA));
  ASSERT_NE(alpha, nullptr);
  Canvas c;
  EXPECT_TRUE(DrawIcon(c.dc(), 8, 8, alpha));
  EXPECT_EQ(c.at(2, 2), kBlue);
  EXPECT_EQ(c.at(20, 2), kGround);
  EXPECT_EQ(c.at(31, 31), kGround);
}

// A monochrome icon from one bitmap, the AND mask above the XOR mask: the four combinations
// give black, white, the ground and the inverted ground. GetIconInfo gives it back so.
TEST(Icons, MonochromeIconsFollowTheTruthTableOfTheirMasks) {
  // 2 x 2 pixels: AND rows "0 0", "1 1"; XOR rows "0 1", "0 1" (rows of 16 bits).
  const BYTE bits[] = {0x00, 0, 0xC0, 0, 0x40, 0, 0x40, 0};
  HBITMAP mask = CreateBitmap(2, 4, 1, 1, bits);
  ICONINFO info{TRUE, 0, 0, mask, nullptr};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  ASSERT_NE(icon, nullptr);
  Canvas c;
  DrawIconEx(c.dc(), 8, 8, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.at(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.at(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(c.at(0, 1), kGround);
  EXPECT_EQ(c.at(1, 1), kInverted);
  ICONINFO back{};
  ASSERT_TRUE(GetIconInfo(icon, &back));
  EXPECT_TRUE(back.fIcon);
  EXPECT_EQ(back.hbmColor, nullptr);
  BITMAP bm{};
  GetObjectW(back.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmHeight, 4);
  DeleteObject(back.hbmMask);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
  EXPECT_FALSE(DrawIcon(c.dc(), 0, 0, icon));
  ICONINFO none{};
  EXPECT_FALSE(GetIconInfo(icon, &none));
}

// An icon image is read only as far as its header and its length allow.
TEST(Icons, ImageDataIsCheckedBeforeItIsRead) {
  // A valid 2 x 2 image of 24 bits: header, two XOR rows of 8 bytes, two AND rows of 4 bytes.
  std::vector<BYTE> good(40 + 16 + 8, 0);
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 2, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(good.data(), &h, sizeof h);
  good[40] = 0xFF;  // one blue pixel
  HICON ok = CreateIconFromResourceEx(good.data(), static_cast<DWORD>(good.size()), TRUE, 0x00030000, 0, 0, 0);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(icon_size(ok).cx, 2);
  DestroyIcon(ok);

  auto with = [&](auto change) {
    std::vector<BYTE> d = good;
    BITMAPINFOHEADER v = h;
    size_t size = d.size();
    change(&v, &size);
    std::memcpy(d.data(), &v, sizeof v);
    return CreateIconFromResourceEx(d.data(), static_cast<DWORD>(size), TRUE, 0x00030000, 0, 0, 0);
  };
  struct Case {
    const char* what;
    void (*change)(BITMAPINFOHEADER*, size_t*);
  } cases[] = {
      {"a byte short", [](BITMAPINFOHEADER*, size_t* n) { --*n; }},
      {"only the header", [](BITMAPINFOHEADER*, size_t* n) { *n = 40; }},
      {"header larger than the data", [](BITMAPINFOHEADER* v, size_t*) { v->biSize = 1000; }},
      {"header too small", [](BITMAPINFOHEADER* v, size_t*) { v->biSize = 12; }},
      {"odd height", [](BITMAPINFOHEADER* v, size_t*) { v->biHeight = 3; }},
      {"top-down", [](BITMAPINFOHEADER* v, size_t*) { v->biHeight = -4; }},
      {"no width", [](BITMAPINFOHEADER* v, size_t*) { v->biWidth = 0; }},
      {"huge width", [](BITMAPINFOHEADER* v, size_t*) { v->biWidth = 0x40000000; }},
      {"huge height", [](BITMAPINFOHEADER* v, size_t*) { v->biHeight = 0x7FFFFFFE; }},
      {"seven bits", [](BITMAPINFOHEADER* v, size_t*) { v->biBitCount = 7; }},
      {"compressed", [](BITMAPINFOHEADER* v, size_t*) { v->biCompression = BI_RLE8; }},
      {"two planes", [](BITMAPINFOHEADER* v, size_t*) { v->biPlanes = 2; }},
      {"palette past the data", [](BITMAPINFOHEADER* v, size_t*) { v->biBitCount = 8; v->biClrUsed = 200; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(with(k.change), nullptr);
  }
  EXPECT_EQ(CreateIconFromResourceEx(nullptr, 64, TRUE, 0x00030000, 0, 0, 0), nullptr);
  EXPECT_EQ(CreateIconFromResourceEx(good.data(), static_cast<DWORD>(good.size()), TRUE, 0x1234, 0, 0, 0), nullptr);
}

// The system's icons: each a picture of its own, shared (the same handle each time, alive after
// DestroyIcon), at the standard size; the aliases name the same icons.
TEST(Icons, TheSystemsIconsAreSharedPictures) {
  const LPCWSTR ids[] = {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK, IDI_WINLOGO, IDI_SHIELD};
  std::vector<std::vector<COLORREF>> pictures;
  for (LPCWSTR id : ids) {
    SCOPED_TRACE(reinterpret_cast<ULONG_PTR>(id));
    HICON icon = LoadIconW(nullptr, id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, id), icon);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(icon_size(icon).cx, GetSystemMetrics(SM_CXICON));
    Canvas c;
    EXPECT_TRUE(DrawIcon(c.dc(), 8, 8, icon));
    std::vector<COLORREF> px;
    for (int y = 0; y < 32; y += 3)
      for (int x = 0; x < 32; x += 3) px.push_back(c.at(x, y));
    EXPECT_EQ(px.front(), kGround);  // the corners let the ground through
    for (const auto& other : pictures) EXPECT_NE(px, other);
    pictures.push_back(px);
  }
  EXPECT_EQ(LoadIconW(nullptr, IDI_ERROR), LoadIconW(nullptr, IDI_HAND));
  EXPECT_EQ(LoadIconW(nullptr, IDI_WARNING), LoadIconW(nullptr, IDI_EXCLAMATION));
  EXPECT_EQ(LoadIconW(nullptr, IDI_INFORMATION), LoadIconW(nullptr, IDI_ASTERISK));
  HICON small = static_cast<HICON>(LoadImageW(nullptr, IDI_ASTERISK, IMAGE_ICON, 16, 16, LR_SHARED));
  EXPECT_EQ(icon_size(small).cx, 16);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  EXPECT_EQ(LoadIconW(program(), MAKEINTRESOURCEW(9999)), nullptr);
}

// Icon statics: the template's icons by name from the program, sized to them; the system's
// set with STM_SETICON; the screenshot matches the stored picture.
TEST(Icons, IconStaticsShowTheirIcons) {
  winplat::FreshRoot root;
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_ICONS), nullptr,
                                [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; }, 0);
  ASSERT_NE(dlg, nullptr);
  HWND own = GetDlgItem(dlg, IDC_I_OWN);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(own, STM_GETICON, 0, 0)), LoadIconW(program(), MAKEINTRESOURCEW(IDI_PATTERN)));
  RECT r;
  GetClientRect(own, &r);
  EXPECT_EQ(r.right, 32);
  EXPECT_EQ(r.bottom, 32);
  const LPCWSTR ids[] = {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK, IDI_WINLOGO, IDI_SHIELD};
  for (int i = 0; i < 7; ++i) {
    HWND s = GetDlgItem(dlg, IDC_I_SYSTEM + i);
    EXPECT_EQ(SendMessageW(s, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, ids[i])), 0), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(s, STM_GETIMAGE, IMAGE_ICON, 0)), LoadIconW(nullptr, ids[i]));
  }
  ShowWindow(dlg, SW_SHOW);
  tu::pump();
  HBITMAP shot = winplat::window_image(dlg);
  ASSERT_NE(shot, nullptr);
  storedpicture::ExpectSameAsStored(shot, std::string(USER32_TEST_DATA) + "/icons.png", "icons.png");
  DeleteObject(shot);
  DestroyWindow(dlg);
}

// Sizes no memory holds are refused before anything is allocated, whatever the icon comes from.
TEST(Icons, SizesBeyondAnyMemoryAreRefused) {
  const int huge = 1 << 20;
  struct Case {
    const char* what;
    HINSTANCE module;
    LPCWSTR name;
    int cx, cy;
  } cases[] = {
      {"a module's icon", program(), MAKEINTRESOURCEW(IDI_PATTERN), huge, huge},
      {"a module's icon, one side", program(), MAKEINTRESOURCEW(IDI_PATTERN), huge, 32},
      {"the system's icon", nullptr, IDI_APPLICATION, huge, huge},
  };
  for (const Case& c : cases) {
    for (UINT flags : {0u, UINT(LR_SHARED)}) {
      SetLastError(0);
      EXPECT_EQ(LoadImageW(c.module, c.name, IMAGE_ICON, c.cx, c.cy, flags), nullptr) << c.what;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << c.what;
    }
  }
  // The group's first image, by the identifier its directory entry names.
  HRSRC group = FindResourceW(program(), MAKEINTRESOURCEW(IDI_PATTERN), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(program(), group)));
  const WORD id = static_cast<WORD>(dir[6 + 12] | (dir[6 + 13] << 8));
  HRSRC res = FindResourceW(program(), MAKEINTRESOURCEW(id), RT_ICON);
  ASSERT_NE(res, nullptr);
  auto* bits = static_cast<PBYTE>(LockResource(LoadResource(program(), res)));
  SetLastError(0);
  EXPECT_EQ(CreateIconFromResourceEx(bits, SizeofResource(program(), res), TRUE, 0x00030000, huge, huge, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // A large icon that memory holds is still made.
  auto big = static_cast<HICON>(LoadImageW(program(), MAKEINTRESOURCEW(IDI_PATTERN), IMAGE_ICON, 1024, 1024, 0));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(icon_size(big).cx, 1024);
  DestroyIcon(big);
}

// A module's shared icons are destroyed when the module is freed, so that a library later
// loaded under the same handle is never given them.
TEST(Icons, AModulesSharedIconsGoWithIt) {
  winplat::FreshRoot root;
  std::ifstream in(FIXTURE_RESFIXTURE, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(root.host("fixture.dll"), std::ios::binary) << bytes;
  for (DWORD flags : {DWORD(LOAD_LIBRARY_AS_DATAFILE), DWORD(0)}) {
    HMODULE lib = LoadLibraryExW(u"C:\\fixture.dll", nullptr, flags);
    ASSERT_NE(lib, nullptr) << GetLastError();
    auto icon = static_cast<HICON>(
        LoadImageW(lib, MAKEINTRESOURCEW(IDI_FIXTURE), IMAGE_ICON, 16, 16, LR_SHARED));
    ASSERT_NE(icon, nullptr) << GetLastError();
    EXPECT_EQ(LoadImageW(lib, MAKEINTRESOURCEW(IDI_FIXTURE), IMAGE_ICON, 16, 16, LR_SHARED), icon) << "one handle";
    EXPECT_EQ(icon_size(icon).cx, 16);
    EXPECT_TRUE(DestroyIcon(icon)) << "a shared icon outlives DestroyIcon";
    EXPECT_EQ(icon_size(icon).cx, 16);
    EXPECT_TRUE(FreeLibrary(lib));
    ICONINFO info{};
    SetLastError(0);
    EXPECT_FALSE(GetIconInfo(icon, &info)) << flags;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CURSOR_HANDLE));
  }
}
