// The scan source's OpenCV page corrections with descriptors and crop records as the input gives
// them, each with a buffer of the size its descriptor claims: getScanCropSize, getScanCropImage
// (with the record as given, or as getScanCropSize filled it) and scanDeskew.
//
// Every result is one of the documented codes; a crop rectangle lies inside the page with sizes
// that agree; a refused or failed deskew writes nothing; no call reads or writes outside its
// buffers (the sanitizers).
//
// Input: IMGInFO's height, width (int32 little-endian), channels (byte), line bytes, byte size
// (int32), then the crop record's start column, start row, width, height (int32), channels (byte),
// a flag byte (bit 0: use the record getScanCropSize fills), then the pixels, repeated to fill
// the buffer. Buffers above 1 MiB are skipped to keep each run quick.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../support/fuzz_support.h"
#include "scancorrect.h"

namespace {

constexpr int64_t kMaxBuffer = 1 << 20;

bool Documented(int r) { return r == 0 || r == -1 || r == -2 || (r >= -7 && r <= -4); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root();
  static const fuzzsupport::RootScrubber scrubber;
  fuzzsupport::Input in(data, size);
  auto I32 = [&in] { return static_cast<int32_t>(in.U32()); };
  IMGInFO info{};
  info.inputDataHeight = I32();
  info.inputDataWidth = I32();
  info.inputDataChannels = in.U8();
  info.inputDataLineByte = I32();
  info.inputDataByteSize = I32();
  info.inputDataDepth = static_cast<uint8_t>(info.inputDataChannels * 8);
  info.inputDataResolution = 300;
  CropImageInfo raw{};
  raw.cropStartCols = I32();
  raw.cropStartRows = I32();
  raw.cropImgWidth = I32();
  raw.cropImgHeight = I32();
  raw.cropImgChannels = in.U8();
  // As a caller computes them, wrapping at 32 bits.
  raw.cropImgLineByte = static_cast<int32_t>(static_cast<uint32_t>(raw.cropImgWidth) * raw.cropImgChannels);
  raw.cropImgByteSize = static_cast<int32_t>(static_cast<uint32_t>(raw.cropImgLineByte) * static_cast<uint32_t>(raw.cropImgHeight));
  const uint8_t flags = in.U8();
  if (info.inputDataByteSize < 0 || info.inputDataByteSize > kMaxBuffer) return 0;

  std::vector<BYTE> page(static_cast<size_t>(std::max(info.inputDataByteSize, 1)), 0xFF);
  if (in.left())
    for (size_t i = 0; i < page.size(); ++i) page[i] = in.rest()[i % in.left()];

  CropImageInfo crop{};
  crop.cropImgChannels = info.inputDataChannels;
  const int sized = getScanCropSize(page.data(), &info, &crop);
  if (!Documented(sized)) fuzzsupport::Broken("getScanCropSize answered an undocumented code");
  if (sized == 0) {
    const int64_t x = crop.cropStartCols, y = crop.cropStartRows, w = crop.cropImgWidth, h = crop.cropImgHeight;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > info.inputDataWidth || y + h > info.inputDataHeight)
      fuzzsupport::Broken("getScanCropSize reported a rectangle outside the page");
    if (crop.cropImgByteSize != w * h * info.inputDataChannels)
      fuzzsupport::Broken("getScanCropSize reported sizes that disagree");
  }

  const CropImageInfo& record = (flags & 1) && sized == 0 ? crop : raw;
  if (record.cropImgByteSize >= 0 && record.cropImgByteSize <= kMaxBuffer) {
    std::vector<BYTE> out(static_cast<size_t>(std::max(record.cropImgByteSize, 1)), 0xCD);
    const int r = getScanCropImage(page.data(), &info, &record, out.data());
    if (!Documented(r) || r == -1 || r == -2) fuzzsupport::Broken("getScanCropImage answered an undocumented code");
    if (r != 0 && std::any_of(out.begin(), out.end(), [](BYTE v) { return v != 0xCD; }))
      fuzzsupport::Broken("getScanCropImage wrote although it refused");
  }

  std::vector<BYTE> out(page.size(), 0xCD);
  int angle = 1000;
  const int r = scanDeskew(page.data(), &info, out.data(), &angle);
  if (!Documented(r)) fuzzsupport::Broken("scanDeskew answered an undocumented code");
  if (r != 0 && (angle != 1000 || std::any_of(out.begin(), out.end(), [](BYTE v) { return v != 0xCD; })))
    fuzzsupport::Broken("scanDeskew wrote although it failed");
  if (r == 0 && (angle < -20 || angle > 21)) fuzzsupport::Broken("scanDeskew turned beyond 20 degrees");
  scrubber.Scrub();
  return 0;
}
