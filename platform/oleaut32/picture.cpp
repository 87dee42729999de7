// OLE pictures read from streams: BMP files through gdi32's loader, GIF images decoded by giflib
// (the first image of the file at its own size, its transparent colour kept as a mask). The
// picture is a DIB section drawn with StretchBlt, through the mask when it has one.
#include <winplat/dibsection.h>
#include <olectl.h>

#include <errhandlingapi.h>
#include <wingdi.h>
#include <winplat/gdi.h>

#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

#ifndef CTL_E_INVALIDPROPERTYVALUE
#define CTL_E_INVALIDPROPERTYVALUE ((HRESULT)0x800A017CL)
#endif

// The largest image this system decodes: LZW data of a few bytes can name a huge one.
constexpr long long kMaxPixels = 4096LL * 4096LL;

// Cursor over the caller's bytes, handed to giflib as its user data. It borrows data without
// owning it, and at stays between 0 and size because read_gif_bytes moves it by no more than what
// is left.
struct Reader {
  const BYTE* data;
  size_t size;
  size_t at = 0;
};

int read_gif_bytes(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // A request past the end is cut to what remains: with size 10, at 8 and n 5, two bytes are
  // copied and 2 is returned. The short count is how giflib learns that the data ran out. A
  // negative n counts as 0, since the cast to size_t would turn it into a huge length.
  const size_t take = std::min(static_cast<size_t>(n < 0 ? 0 : n), r->size - r->at);
  std::memcpy(out, r->data + r->at, take);
  r->at += take;
  return static_cast<int>(take);
}

// Lets unique_ptr close the decoder on each return path of decode_gif. The close error is dropped,
// as the pixels have been copied out by then or the decode has failed already.
struct GifCloser {
  void operator()(GifFileType* g) const {
    int error = 0;
    DGifCloseFile(g, &error);
  }
};

// The first image of a GIF: its pixels (transparent ones black) and, when the image has a
// transparent colour, a mask white where it is transparent and black elsewhere.
bool decode_gif(const BYTE* data, size_t size, HBITMAP* image, HBITMAP* mask) {
  // Declared before gif so that it is destroyed after it: the decoder holds a pointer to this
  // reader until it is closed.
  Reader reader{data, size};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_gif_bytes, &error));
  if (!gif) return false;
  // Starts as "no transparency", which stands if no graphics control extension comes before the
  // image.
  GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return false;
      // giflib gives an extension block as a length byte followed by its data, hence ext[0] and
      // ext + 1. The control block applies to the image that follows it, so it has to be kept
      // across turns of the loop.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      // The remaining sub-blocks must be read to the end, or the next record type would be read
      // from the middle of this extension.
      while (ext)
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return false;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return false;  // the trailer before any image
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    // An image's own colour table takes precedence over the file's shared one. With neither, the
    // indices have no colours and the image is refused below.
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    const int w = desc.Width, h = desc.Height;
    // Checked before any buffer is allocated. The product is taken in long long because 65535 by
    // 65535, which the format can state, overflows an int; the limit is 16,777,216 pixels.
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels || !colours) return false;
    std::vector<GifPixelType> indices(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    // For an interlaced image with h = 10 the passes fill rows 0 and 8, then 4, then 2 and 6, then
    // 1, 3, 5, 7 and 9, so each row is written once. Otherwise a single pass takes the rows in
    // order.
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
      for (int y = desc.Interlace ? kStart[pass] : 0; y < h; y += desc.Interlace ? kStep[pass] : 1)
        if (DGifGetLine(gif.get(), &indices[static_cast<size_t>(y) * w], w) == GIF_ERROR) return false;

    DWORD *pixels = nullptr, *holes = nullptr;
    *image = winplat::CreateTopDownDib32(w, h, &pixels);
    if (!*image) return false;
    const bool transparent = gcb.TransparentColor != NO_TRANSPARENT_COLOR;
    *mask = transparent ? winplat::CreateTopDownDib32(w, h, &holes) : nullptr;
    // The image is released here because a false return hands nothing over: the caller must not
    // use either handle after a failure.
    if (transparent && !*mask) {
      DeleteObject(*image);
      return false;
    }
    // One running index serves all three buffers, since rows of 32-bit pixels have no padding
    // between them.
    for (size_t i = 0; i < indices.size(); ++i) {
      const int index = indices[i];
      const bool hole = transparent && index == gcb.TransparentColor;
      DWORD rgb = 0;
      // An index beyond the colour table is left black rather than read past the table's end.
      if (!hole && index < colours->ColorCount) {
        const GifColorType& c = colours->Colors[index];
        // Packs the colour as 0x00RRGGBB, the layout of a 32-bit DIB: red 0x12, green 0x34 and
        // blue 0x56 give 0x123456.
        rgb = (static_cast<DWORD>(c.Red) << 16) | (static_cast<DWORD>(c.Green) << 8) | c.Blue;
      }
      pixels[i] = rgb;
      // White keeps the destination when Render ANDs the mask onto it, and the black image pixel
      // then adds nothing when ORed. Both values are needed for a hole to show the background.
      if (holes) holes[i] = hole ? 0xFFFFFF : 0;
    }
    return true;
  }
}

class Picture final : public IPicture {
 public:
  // Takes ownership of both bitmaps; mask may be null. The sizes are worked out once here, as the
  // bitmaps' dimensions do not change.
  Picture(HBITMAP image, HBITMAP mask) : image_(image), mask_(mask) {
    BITMAP bm{};
    GetObjectW(image_, sizeof bm, &bm);
    width_ = bm.bmWidth;
    height_ = std::abs(bm.bmHeight);
    HDC screen = CreateCompatibleDC(nullptr);
    const int dpi_x = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96, dpi_y = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) DeleteDC(screen);
    // HIMETRIC counts 2540 units to the inch, so 96 pixels at 96 dpi become 2540 and 48 become
    // 1270. 96 dpi also stands in when no device context or no usable resolution is to be had.
    hm_width_ = MulDiv(width_, 2540, dpi_x > 0 ? dpi_x : 96);
    hm_height_ = MulDiv(height_, 2540, dpi_y > 0 ? dpi_y : 96);
  }
  ~Picture() {
    DeleteObject(image_);
    if (mask_) DeleteObject(mask_);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPicture)) {
      *ppv = static_cast<IPicture*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // Lends the bitmap: the picture still owns it, and the handle is good only while the picture
  // lives.
  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<OLE_HANDLE>(reinterpret_cast<UINT_PTR>(image_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* out) override {
    if (!out) return E_POINTER;
    *out = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* out) override {
    if (!out) return E_POINTER;
    *out = PICTYPE_BITMAP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* out) override {
    if (!out) return E_POINTER;
    *out = hm_width_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* out) override {
    if (!out) return E_POINTER;
    *out = hm_height_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                   OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                                   LPCRECT) override {
    if (!hdc) return E_INVALIDARG;
    if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return CTL_E_INVALIDPROPERTYVALUE;
    // HIMETRIC runs up from the bottom edge; pixels run down from the top.
    int sx = MulDiv(xSrc, width_, hm_width_);
    const int sw = MulDiv(cxSrc, width_, hm_width_);
    int sy = MulDiv(hm_height_ - ySrc, height_, hm_height_);
    const int sh = MulDiv(-cySrc, height_, hm_height_);
    // A negative extent runs back from the pixel at the origin: the edge at sx (sy) is the
    // column (row) before it.
    if (sw < 0) --sx;
    if (sh < 0) --sy;
    HDC source = CreateCompatibleDC(hdc);
    if (!source) return E_OUTOFMEMORY;
    bool drawn;
    HGDIOBJ old;
    // The order matters: the AND first blackens the destination where the image is opaque and
    // leaves it under the holes, then the OR lays the image into the blackened part. old keeps the
    // context's first bitmap, not the mask that the second SelectObject returns.
    if (mask_) {
      old = SelectObject(source, mask_);
      drawn = StretchBlt(hdc, x, y, cx, cy, source, sx, sy, sw, sh, SRCAND) != FALSE;
      SelectObject(source, image_);
      drawn = drawn && StretchBlt(hdc, x, y, cx, cy, source, sx, sy, sw, sh, SRCPAINT) != FALSE;
    } else {
      old = SelectObject(source, image_);
      drawn = StretchBlt(hdc, x, y, cx, cy, source, sx, sy, sw, sh, SRCCOPY) != FALSE;
    }
    // A bitmap still selected into a device context cannot be deleted, so the picture's bitmaps
    // are taken out before the context goes.
    SelectObject(source, old);
    DeleteDC(source);
    return drawn ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CurDC(HDC* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;  // never selected into a DC of the caller's
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SaveAsFile(LPSTREAM, BOOL, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* out) override {
    if (!out) return E_POINTER;
    *out = mask_ ? PICTURE_TRANSPARENT : 0;
    return S_OK;
  }

 private:
  // Begins at 1 for the creator, which OleLoadPicture gives up once it has queried for the
  // caller's interface.
  std::atomic<ULONG> refs_{1};
  HBITMAP image_, mask_;
  int width_ = 0, height_ = 0;
  LONG hm_width_ = 0, hm_height_ = 0;
};

// The picture's bytes: lSize of them from the current position, or all up to the stream's end.
bool read_stream(IStream* stream, LONG lSize, std::vector<BYTE>* bytes) {
  ULONGLONG want;
  if (lSize > 0) {
    want = static_cast<ULONGLONG>(lSize);
  } else {
    STATSTG st{};
    ULARGE_INTEGER pos{};
    if (FAILED(stream->Stat(&st, STATFLAG_NONAME)) || FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &pos)))
      return false;
    // A position at or past the end yields 0, where the unsigned subtraction would wrap.
    want = st.cbSize.QuadPart > pos.QuadPart ? st.cbSize.QuadPart - pos.QuadPart : 0;
  }
  if (want > 0x7FFFFFFF) return false;
  bytes->resize(static_cast<size_t>(want));
  ULONG got = 0;
  // Nothing is read when want is 0. A short read is no failure: if 100 bytes were asked for and 60
  // came, the vector shrinks to 60 and the decoder judges whether they suffice.
  if (want && FAILED(stream->Read(bytes->data(), static_cast<ULONG>(want), &got))) return false;
  bytes->resize(got);
  return true;
}

}  // namespace

// Reads the bytes, chooses a decoder by their first letters and wraps the bitmaps in a Picture.
// The output pointer is cleared early, so a failure leaves it null.
EXTERN_C __declspec_dllexport HRESULT WINAPI OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL, REFIID riid,
                                                            LPVOID* lplpvObj) {
  if (!lplpvObj) return E_POINTER;
  *lplpvObj = nullptr;
  if (!lpstream) return E_POINTER;
  std::vector<BYTE> bytes;
  if (!read_stream(lpstream, lSize, &bytes)) return CTL_E_INVALIDPICTURE;
  HBITMAP image = nullptr, mask = nullptr;
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) == 0) {
    if (!decode_gif(bytes.data(), bytes.size(), &image, &mask)) return CTL_E_INVALIDPICTURE;
  } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    image = winplat::bitmap_from_bmp(bytes.data(), bytes.size(), true);
    if (!image) return CTL_E_INVALIDPICTURE;
  } else {
    return CTL_E_INVALIDPICTURE;
  }
  // Ownership of the bitmaps passes to the object here; if it cannot be allocated they are still
  // this function's to delete.
  auto* picture = new (std::nothrow) Picture(image, mask);
  if (!picture) {
    DeleteObject(image);
    if (mask) DeleteObject(mask);
    return E_OUTOFMEMORY;
  }
  // On success the count goes from 1 to 2 and back to 1, leaving the caller's reference. If riid
  // is not supported, the Release drops the last one and frees the picture with its bitmaps.
  const HRESULT hr = picture->QueryInterface(riid, lplpvObj);
  picture->Release();
  return hr;
}
