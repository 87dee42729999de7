// The corrections of a scanned page in the page store. The turn works in strips of at most 500
// lines so that a page larger than the free address space can be turned; deskew and crop map and
// copy the whole page.
#include "pagecorrect.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "dshelpers.h"
#include "imgeffect.h"
#include "modelini.h"
#include "scancorrect.h"

namespace {

constexpr int kStripLines = 500;

ULONGLONG RowBytes(int bits, int width) { return (static_cast<ULONGLONG>(bits) * static_cast<ULONGLONG>(width) + 7) / 8; }

// A whole-store view released when it goes.
class WholeView {
 public:
  WholeView(Data_MapFile& store, ULONGLONG offset, ULONGLONG length) : store_(store) {
    if (length > 0 && length <= SIZE_MAX) view_ = store.GetDataHandle(offset, static_cast<SIZE_T>(length), &data_);
  }
  ~WholeView() {
    if (view_) store_.ReleaseDataHandle(view_);
  }
  WholeView(const WholeView&) = delete;
  WholeView& operator=(const WholeView&) = delete;
  BYTE* data() const { return view_ ? data_ : nullptr; }

 private:
  Data_MapFile& store_;
  LPVOID view_ = nullptr;
  BYTE* data_ = nullptr;
};

EffectImageInfo Info(int rows, ULONGLONG lineBytes, int width, int bits) {
  return {rows, static_cast<int32_t>(lineBytes), width, bits, 0, 0};
}

// Packs columns [left, left + count) of every source row into strip (count x bpp bytes a row).
bool GatherColumns(Data_MapFile& src, ULONGLONG rowBytes, int height, int bpp, int left, int count, BYTE* strip) {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  const ULONGLONG rowsPerView = std::max<ULONGLONG>(1, static_cast<ULONGLONG>(si.dwAllocationGranularity) * 300 / rowBytes);
  const size_t stripRow = static_cast<size_t>(count) * bpp;
  for (ULONGLONG top = 0; top < static_cast<ULONGLONG>(height); top += rowsPerView) {
    const ULONGLONG rows = std::min<ULONGLONG>(rowsPerView, static_cast<ULONGLONG>(height) - top);
    WholeView view(src, top * rowBytes, rows * rowBytes);
    if (!view.data()) return false;
    for (ULONGLONG r = 0; r < rows; ++r)
      std::memcpy(strip + (top + r) * stripRow, view.data() + r * rowBytes + static_cast<size_t>(left) * bpp, stripRow);
  }
  return true;
}

// Turns the strips of an 8- or 24-bit page into dst.
bool TurnInStrips(ImgEffectHelper& fx, Data_MapFile& src, Data_MapFile& dst, int bits, int W, int H, int angle) {
  const int bpp = bits / 8;
  const ULONGLONG srcRow = RowBytes(bits, W);
  if (angle == 180) {
    // Strips of whole rows from the bottom up become the new store's rows from the top down.
    for (int done = 0; done < H; done += kStripLines) {
      const int n = std::min(kStripLines, H - done);
      WholeView in(src, static_cast<ULONGLONG>(H - done - n) * srcRow, n * srcRow);
      WholeView out(dst, static_cast<ULONGLONG>(done) * srcRow, n * srcRow);
      if (!in.data() || !out.data()) return false;
      if (fx.ImgEffect_RotationImg(180, Info(n, srcRow, W, bits), in.data(), Info(n, srcRow, W, bits), out.data()) != 0)
        return false;
    }
    return true;
  }
  // A clockwise quarter turn makes source column c the new row c (90) or W - 1 - c (270): strips of
  // columns from the left edge (90) or the right edge (270) fill the new rows from the top.
  const ULONGLONG dstRow = RowBytes(bits, H);
  std::vector<BYTE> strip;
  try {
    strip.resize(static_cast<size_t>(std::min(kStripLines, W)) * bpp * static_cast<size_t>(H));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int done = 0; done < W; done += kStripLines) {
    const int n = std::min(kStripLines, W - done);
    const int left = angle == 90 ? done : W - done - n;
    if (!GatherColumns(src, srcRow, H, bpp, left, n, strip.data())) return false;
    WholeView out(dst, static_cast<ULONGLONG>(done) * dstRow, n * dstRow);
    if (!out.data()) return false;
    if (fx.ImgEffect_RotationImg(angle, Info(H, static_cast<ULONGLONG>(n) * bpp, n, bits), strip.data(),
                                 Info(n, dstRow, H, bits), out.data()) != 0)
      return false;
  }
  return true;
}

// Replaces the image's store by one of width x height pixels whose rows copyRow fills.
template <class Fill>
bool ReplaceStore(CImage& image, ULONGLONG rowBytes, int height, Fill copyRow) {
  auto store = std::make_unique<Data_MapFile>();
  if (store->MapFile_Create(rowBytes * static_cast<ULONGLONG>(height), nullptr) != 0) return false;
  for (int y = 0; y < height; ++y) {
    WholeView row(*store, static_cast<ULONGLONG>(y) * rowBytes, rowBytes);
    if (!row.data()) return false;
    copyRow(y, row.data());
  }
  image.AdoptMapFile(store.release());
  return true;
}

// The whole page of the store copied into memory; empty when it cannot be mapped or held.
std::vector<BYTE> CopyOfPage(CImage& image) {
  std::vector<BYTE> page;
  Data_MapFile* store = image.GetMapFile();
  if (!store || store->GetSize() > SIZE_MAX) return page;
  WholeView view(*store, 0, store->GetSize());
  if (!view.data()) {
    TraceW(u"NULL == hTmp");
    return page;
  }
  try {
    page.assign(view.data(), view.data() + store->GetSize());
  } catch (const std::bad_alloc&) {
    page.clear();
  }
  return page;
}

bool WriteWholePage(CImage& image, const BYTE* pixels, size_t size) {
  Data_MapFile* store = image.GetMapFile();
  if (!store) return false;
  const ULONGLONG n = std::min<ULONGLONG>(size, store->GetSize());
  WholeView view(*store, 0, n);
  if (!view.data()) return false;
  std::memcpy(view.data(), pixels, static_cast<size_t>(n));
  return true;
}

// The page described for the OpenCV corrections: grey or colour only (a one-bit page gets no
// channel count, which they refuse).
IMGInFO CvInfo(int width, int height, int colorMode, ULONGLONG size, int dpi) {
  IMGInFO info{};
  info.inputDataHeight = height;
  info.inputDataWidth = width;
  info.inputDataChannels = colorMode == 2 ? 3 : colorMode == 1 ? 1 : 0;
  info.inputDataLineByte = colorMode == 2 ? 3 * width : colorMode == 1 ? width : 0;
  info.inputDataDepth = colorMode == 2 ? 24 : colorMode == 1 ? 8 : 0;
  info.inputDataByteSize = static_cast<int32_t>(std::min<ULONGLONG>(size, INT_MAX));
  info.inputDataResolution = dpi;
  TraceW(u"IMGInFO:: inputDataHeight=%d, inputDataWidth=%d, inputDataChannels=%d, inputDataLineByte=%d",
         info.inputDataHeight, info.inputDataWidth, info.inputDataChannels, info.inputDataLineByte);
  return info;
}

}  // namespace

int CheckDiskForImage(int bits, int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  const ULONGLONG need = static_cast<ULONGLONG>(height) * ((RowBytes(bits, width) + 3) / 4 * 4);
  // The page store's files are made in the temporary folder.
  WCHAR folder[MAX_PATH] = {};
  ULARGE_INTEGER freeBytes = {};
  if (!GetTempPathW(MAX_PATH, folder) || !GetDiskFreeSpaceExW(folder, nullptr, nullptr, &freeBytes)) return 1;
  return freeBytes.QuadPart < need ? 0 : 1;
}

int RotateMappedPage(CImage& image, int bits, int width, int height, int angle) {
  if (!CheckDiskForImage(bits, width, height)) return 0;
  Data_MapFile* src = image.GetMapFile();
  if (!src || width <= 0 || height <= 0 || (angle != 90 && angle != 180 && angle != 270) ||
      (bits != 1 && bits != 8 && bits != 24) || RowBytes(bits, width) * static_cast<ULONGLONG>(height) > src->GetSize())
    return 0;
  ImgEffectHelper fx;
  if (!fx.IsLoaded()) return 0;
  const bool quarter = angle != 180;
  const int newWidth = quarter ? height : width, newHeight = quarter ? width : height;
  const ULONGLONG newRow = RowBytes(bits, newWidth);
  if (RowBytes(bits, width) > INT_MAX || newRow > INT_MAX) return 0;
  auto dst = std::make_unique<Data_MapFile>();
  if (dst->MapFile_Create(newRow * static_cast<ULONGLONG>(newHeight), nullptr) != 0) return 0;
  bool ok;
  if (bits == 1) {
    WholeView in(*src, 0, RowBytes(1, width) * height);
    WholeView out(*dst, 0, newRow * newHeight);
    ok = in.data() && out.data() &&
         fx.ImgEffect_RotationImg(angle, Info(height, RowBytes(1, width), width, 1), in.data(),
                                  Info(newHeight, newRow, newWidth, 1), out.data()) == 0;
  } else {
    ok = TurnInStrips(fx, *src, *dst, bits, width, height, angle);
  }
  if (!ok) return 0;
  image.AdoptMapFile(dst.release());
  return 1;
}

void AutoRotate(CImage& image, const ScanPage& page, int colorMode, int dpi) {
  if (dpi == 1200) {
    TraceW(u"分辨率为1200时，不纠偏");
    return;
  }
  TraceW(u"AutoRotate<---------");
  const int W = page.width, H = page.height;
  std::vector<BYTE> work = CopyOfPage(image);
  if (!work.empty() && W > 0 && H > 0) {
    try {
      if (ModelKeyIsTrue(u"HasAutoRotate")) {
        const IMGInFO info = CvInfo(W, H, colorMode, work.size(), dpi);
        std::vector<BYTE> out(work.size());
        int angle = 0;
        const int rc = scanDeskew(work.data(), &info, out.data(), &angle);
        if (rc != 0) {
          TraceW(u"the scanDeskew iRtn=%d", rc);
        } else {
          TraceW(u"angle=%d", angle);
          WriteWholePage(image, out.data(), out.size());
        }
      } else {
        const size_t pixels = static_cast<size_t>(W) * static_cast<size_t>(H);
        std::vector<BYTE> gray(pixels);
        if (colorMode == 0)
          BwToGray(work.data(), gray.data(), W, H);
        else if (colorMode == 1)
          std::memcpy(gray.data(), work.data(), std::min(pixels, work.size()));
        else
          RgbToGray(work.data(), gray.data(), W, H);
        const float angle = auto_deskew(gray.data(), W, H, colorMode, dpi);
        TraceW(u"纠偏角度 f = %0.6f", static_cast<double>(angle));
        if (angle != 0.0f) {
          ImgProcParam param{colorMode, dpi, W, H, 0, 0, angle};
          const std::vector<BYTE> turned = normal_rotate(colorMode == 0 ? gray.data() : work.data(), &param);
          TraceW(u"newImageWidth = %d, newImageHeight = %d", param.newImageWidth, param.newImageHeight);
          if (!turned.empty()) WriteWholePage(image, turned.data(), turned.size());
        } else {
          TraceW(u"不在纠偏范围内，不需要纠偏");
        }
      }
    } catch (const std::bad_alloc&) {
      // No room for the work images: the page stays as it is.
    }
  }
  TraceW(u"AutoRotate--------->");
}

void AutoCrop(CImage& image, ScanPage& page, int bits, int colorMode, int dpi, ISaveSettings* save) {
  TraceW(u"AutoCrop<---------");
  // What the crop did, for the scan application.
  const auto record = [save](BOOL cut, int width, int height) {
    if (!save) return;
    save->m_ImgSaveSettings.bAutoCrop = cut;
    if (cut) {
      save->m_ImgSaveSettings.clipwidth = width;
      save->m_ImgSaveSettings.clipheight = height;
    }
    save->CommitSaveSettings(TRUE);
  };
  const bool quarter = page.rotate == 1 || page.rotate == 2;
  const int W = quarter ? page.height : page.width, H = quarter ? page.width : page.height;
  if (!CheckDiskForImage(bits, W, H) || W <= 0 || H <= 0) {
    TraceW(u"AutoCrop--------->");
    return;
  }
  std::vector<BYTE> work = CopyOfPage(image);
  if (work.empty()) {
    TraceW(u"AutoCrop--------->");
    return;
  }
  try {
    if (g_bHasAutoCrop) {
      TraceW(u" nColorMode=%d, image_width=%d, image_height=%d", colorMode, W, H);
      const IMGInFO info = CvInfo(W, H, colorMode, work.size(), dpi);
      CropImageInfo crop{};
      crop.cropImgChannels = info.inputDataChannels;
      crop.cropImgDepth = info.inputDataDepth;
      crop.cropImgResolution = dpi;
      const int rc = getScanCropSize(work.data(), &info, &crop);
      if (rc != 0) {
        TraceW(u"the getScanCropSize iRtn=%d", rc);
      } else if (crop.cropImgWidth > 0 && crop.cropImgHeight > 0 && (crop.cropImgWidth < W || crop.cropImgHeight < H)) {
        TraceW(u"CropImageInfo1:: cropImgHeight=%d, cropImgWidth=%d", crop.cropImgHeight, crop.cropImgWidth);
        std::vector<BYTE> cut(static_cast<size_t>(crop.cropImgByteSize));
        int got = 0;
        bool threw = false;
        try {
          got = getScanCropImage(work.data(), &info, &crop, cut.data());
        } catch (const std::bad_alloc&) {
          throw;
        } catch (...) {
          // The detector's own failure: the page stays whole.
          threw = true;
        }
        if (threw) {
          TraceW(u"getScanCropImage() Exception...");
          record(FALSE, 0, 0);
        } else if (got != 0) {
          TraceW(u"the getScanCropImage iRtn=%d", got);
          record(FALSE, 0, 0);
        } else {
          // The new rows are whole bytes of eight pixels; the pixels past the crop are white.
          const int clipWidth = (crop.cropImgWidth + 7) / 8 * 8;
          const ULONGLONG lineBytes = static_cast<ULONGLONG>(clipWidth) * crop.cropImgChannels;
          const size_t cropRow = static_cast<size_t>(crop.cropImgLineByte);
          TraceW(u"iLineBytes:: iLineBytes=%d, iBitCount=%d, DstImgSize=%d", static_cast<int>(lineBytes), bits,
                 static_cast<int>(lineBytes * crop.cropImgHeight));
          if (ReplaceStore(image, lineBytes, crop.cropImgHeight, [&](int y, BYTE* row) {
                std::memset(row, 255, static_cast<size_t>(lineBytes));
                std::memcpy(row, cut.data() + static_cast<size_t>(y) * cropRow, cropRow);
              })) {
            TraceW(u"SaveSetting:: bAutoCrop=%d, clipheight=%d, clipwidth=%d， iLineBytes=%d", 1, crop.cropImgHeight,
                   clipWidth, static_cast<int>(lineBytes));
            record(TRUE, clipWidth, crop.cropImgHeight);
            image.SetWidth(clipWidth);
            image.SetHeight(crop.cropImgHeight);
          }
        }
      } else {
        TraceW(u"not need to crop!");
        record(FALSE, 0, 0);
      }
    } else {
      std::vector<BYTE> out(work.size());
      ImgProcParam param{colorMode, dpi, W, H, 0, 0, 0.0f};
      if (auto_crop(work.data(), out.data(), &param) != 0 && param.newImageWidth > 0 && param.newImageHeight > 0) {
        // The cropped page gets a store of its own size, so that every transfer reads it whole.
        const ULONGLONG row = RowBytes(bits, param.newImageWidth);
        if (ReplaceStore(image, row, param.newImageHeight, [&](int y, BYTE* dst) {
              std::memcpy(dst, out.data() + static_cast<size_t>(y) * row, static_cast<size_t>(row));
            })) {
          image.SetWidth(param.newImageWidth);
          image.SetHeight(param.newImageHeight);
          page.width = param.newImageWidth;
          page.height = param.newImageHeight;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // No room for the crop's buffers: the page stays as it is.
  }
  TraceW(u"AutoCrop--------->");
}
