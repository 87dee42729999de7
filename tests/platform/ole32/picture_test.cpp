// Streams on global memory and OLE pictures read from them: GIFs made by giflib's encoder, BMPs
// made here, and data that is neither.
#include <windows.h>
#include <objidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmappng.h"
#include "gif_maker.h"

namespace {

using gifmaker::Bytes;

HGLOBAL BlockOf(const Bytes& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// The picture in bytes, read by OleLoadPicture from a stream that owns a copy of them.
HRESULT LoadPicture(const Bytes& bytes, IPicture** out) {
  IStream* stream = nullptr;
  HRESULT hr = CreateStreamOnHGlobal(BlockOf(bytes), TRUE, &stream);
  if (FAILED(hr)) return hr;
  hr = OleLoadPicture(stream, 0, FALSE, IID_IPicture, reinterpret_cast<void**>(out));
  stream->Release();
  return hr;
}

TEST(HGlobalStream, ReadsSeeksGrowsAndReportsTheBlocksSize) {
  const Bytes bytes = {1, 2, 3, 4, 5};
  HGLOBAL block = BlockOf(bytes);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
  STATSTG st{};
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(st.cbSize.QuadPart, 5u);

  BYTE got[8] = {};
  ULONG n = 0;
  LARGE_INTEGER at{};
  at.QuadPart = 3;
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(s->Read(got, 8, &n), S_OK);  // a short read at the end is no failure
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(got[0], 4);
  EXPECT_EQ(got[1], 5);
  at.QuadPart = -6;
  EXPECT_EQ(s->Seek(at, STREAM_SEEK_END, nullptr), STG_E_INVALIDFUNCTION);  // before the start

  // Writing past the end grows the stream and its block; the bytes are the block's.
  at.QuadPart = 0;
  ULARGE_INTEGER pos{};
  ASSERT_EQ(s->Seek(at, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 5u);
  const BYTE more[3] = {6, 7, 8};
  ASSERT_EQ(s->Write(more, 3, &n), S_OK);
  EXPECT_EQ(n, 3u);
  HGLOBAL under = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &under), S_OK);
  ASSERT_GE(GlobalSize(under), 8u);
  EXPECT_EQ(static_cast<const BYTE*>(GlobalLock(under))[7], 8);
  GlobalUnlock(under);
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 8u);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(GlobalFree(under), nullptr);  // the stream did not own it
}

// Draws the whole picture upright (negative source height) on a canvas of the given backdrop.
void RenderUpright(IPicture* p, bitmappng::Canvas& c, int x, int y, int w, int h) {
  OLE_XSIZE_HIMETRIC hw = 0;
  OLE_YSIZE_HIMETRIC hh = 0;
  ASSERT_EQ(p->get_Width(&hw), S_OK);
  ASSERT_EQ(p->get_Height(&hh), S_OK);
  ASSERT_EQ(p->Render(c.dc(), x, y, w, h, 0, hh, hw, -hh, nullptr), S_OK);
}

TEST(OleLoadPicture, GifShowsItsFirstImageAtItsOwnSizeWithTransparentPixelsLeftAlone) {
  // A 6 x 4 screen whose first image (3 x 2 at 1,1) has a transparent colour; a second image
  // that the picture ignores.
  gifmaker::Gif g;
  g.width = 6;
  g.height = 4;
  gifmaker::Frame first;
  first.left = 1, first.top = 1, first.width = 3, first.height = 2;
  first.pixels = {1, 0, 2, 3, 4, 0};
  first.control = gifmaker::Control{10, 0, 0};  // index 0 transparent
  gifmaker::Frame second = first;
  second.pixels.assign(6, 5);
  g.frames = {first, second};
  const Bytes file = gifmaker::Encode(g);
  ASSERT_FALSE(file.empty());

  IPicture* p = nullptr;
  ASSERT_EQ(LoadPicture(file, &p), S_OK);
  SHORT type = 0;
  EXPECT_EQ(p->get_Type(&type), S_OK);
  EXPECT_EQ(type, PICTYPE_BITMAP);
  bitmappng::Canvas c(3, 2);
  const int dpi_x = GetDeviceCaps(c.dc(), LOGPIXELSX), dpi_y = GetDeviceCaps(c.dc(), LOGPIXELSY);
  OLE_XSIZE_HIMETRIC hw = 0;
  OLE_YSIZE_HIMETRIC hh = 0;
  p->get_Width(&hw);
  p->get_Height(&hh);
  EXPECT_EQ(hw, MulDiv(3, 2540, dpi_x));
  EXPECT_EQ(hh, MulDiv(2, 2540, dpi_y));
  DWORD attributes = 0;
  EXPECT_EQ(p->get_Attributes(&attributes), S_OK);
  EXPECT_TRUE(attributes & PICTURE_TRANSPARENT);

  c.Fill(0x808080);
  RenderUpright(p, c, 0, 0, 3, 2);
  const std::vector<uint32_t> upright = {0xFF0000, 0x808080, 0x00FF00, 0x0000FF, 0xFFFF00, 0x808080};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.at(i % 3, i / 3), upright[static_cast<size_t>(i)]) << i;

  // A positive source height (from the bottom edge up) draws it upside down.
  c.Fill(0x808080);
  ASSERT_EQ(p->Render(c.dc(), 0, 0, 3, 2, 0, 0, hw, hh, nullptr), S_OK);
  EXPECT_EQ(c.at(0, 0), 0x0000FFu);
  EXPECT_EQ(c.at(0, 1), 0xFF0000u);

  // References: the picture lives until its last Release.
  EXPECT_EQ(p->AddRef(), 2u);
  EXPECT_EQ(p->Release(), 1u);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(p->Release(), 0u);
}

TEST(OleLoadPicture, BmpIsReadThroughTheBitmapLoader) {
  bitmappng::Pixels px{5, 3, {}};
  for (int i = 0; i < 15; ++i) px.px.push_back(i % 2 ? 0x102030u : 0xC0A080u + static_cast<uint32_t>(i));
  IPicture* p = nullptr;
  ASSERT_EQ(LoadPicture(bitmappng::EncodeBmp(px), &p), S_OK);
  bitmappng::Canvas c(5, 3);
  RenderUpright(p, c, 0, 0, 5, 3);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(c.at(i % 5, i / 5), px.px[static_cast<size_t>(i)]) << i;
  DWORD attributes = 1;
  p->get_Attributes(&attributes);
  EXPECT_EQ(attributes, 0u);
  p->Release();
}

TEST(OleLoadPicture, DataThatIsNoPictureIsRefused) {
  gifmaker::Gif one;
  one.frames = {gifmaker::Frame{}};
  const Bytes gif = gifmaker::Encode(one);
  gifmaker::Gif none;  // screen, comment, trailer: no image
  none.comment = true;
  bitmappng::Pixels px{2, 2, {0, 0, 0, 0}};
  const Bytes bmp = bitmappng::EncodeBmp(px);
  const std::string png_head = "\x89PNG\r\n\x1a\n";
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"PNG signature", Bytes(png_head.begin(), png_head.end())},
      {"GIF without image", gifmaker::Encode(none)},
      {"GIF cut in its image", Bytes(gif.begin(), gif.end() - 4)},
      {"GIF cut in its header", Bytes(gif.begin(), gif.begin() + 8)},
      {"BMP cut in its bits", Bytes(bmp.begin(), bmp.end() - 3)},
  };
  for (const auto& c : cases) {
    IPicture* p = reinterpret_cast<IPicture*>(1);
    EXPECT_EQ(LoadPicture(c.bytes, &p), CTL_E_INVALIDPICTURE) << c.what;
    EXPECT_EQ(p, nullptr) << c.what;
  }
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(BlockOf(gif), TRUE, &s), S_OK);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(OleLoadPicture(s, 0, FALSE, IID_IStream, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(OleLoadPicture(nullptr, 0, FALSE, IID_IPicture, &out), E_POINTER);
  s->Release();
}

}  // namespace
