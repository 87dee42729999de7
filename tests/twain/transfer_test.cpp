// Scanned pages through the source manager: pictures staged on the simulated scanner's glass and
// feeder, scanned without a window and handed over by native, file and memory transfers, with
// the memory-transfer rules an application relies on, the batch's pending counts and states, and
// the failures of a batch.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include <png.h>

#include "pictures.h"
#include "simscanner.h"
#include "twain_session.h"

#include <winplat/testuser.h>

namespace {

using twaintest::App;
using twaintest::Codes;
using twaintest::StagedSource;

constexpr int kWidth = 1275, kHeight = 1650, kDpi = 150;  // US letter at 150 dpi: odd width

// A page's pixels as the page store holds them: rows top-down without padding, colour in R, G, B,
// black and white eight pixels a byte with 1 white.
struct Picture {
  int width = 0, height = 0, mode = 0;
  std::vector<BYTE> rows;
  size_t RowBytes() const { return mode == 0 ? (width + 7) / 8 : mode == 1 ? width : 3 * static_cast<size_t>(width); }
};

size_t RowBytesOf(int width, int mode) { return Picture{width, 0, mode, {}}.RowBytes(); }

// A picture with detail in every pixel: colour, grey, or grey of only black and white.
std::vector<BYTE> SourcePixels(int width, int height, int mode) {
  std::vector<BYTE> px;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const BYTE v = static_cast<BYTE>((x * 7 + y * 13) ^ (x * y >> 3));
      if (mode == 2)
        px.insert(px.end(), {v, static_cast<BYTE>(x + y), static_cast<BYTE>(255 - y)});
      else
        px.push_back(mode == 1 ? v : ((x / 3 + y / 5) % 3 == 0 ? 0 : 255));
    }
  return px;
}

// What the scanner reads of those pixels.
Picture Expected(int width, int height, int mode) {
  const std::vector<BYTE> px = SourcePixels(width, height, mode);
  Picture p{width, height, mode, {}};
  if (mode != 0) {
    p.rows = px;
    return p;
  }
  p.rows.assign(p.RowBytes() * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (px[static_cast<size_t>(y) * width + x] >= 128) p.rows[y * p.RowBytes() + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  return p;
}

void StageGlass(int mode) {
  twaintest::WriteMachineFile(u"C:\\glass.png", twaintest::PictureFile(true, kWidth, kHeight, mode == 2 ? 3 : 1,
                                                                       SourcePixels(kWidth, kHeight, mode)));
  simscanner::StageGlass(u"C:\\glass.png", kDpi);
}

// Feeder pictures: three sides of grey detail, each its own shade.
void StageFeeder(int sides) {
  CreateDirectoryW(u"C:\\stack", nullptr);
  for (int i = 0; i < sides; ++i) {
    std::vector<BYTE> px = SourcePixels(kWidth, kHeight, 1);
    px[0] = static_cast<BYTE>(i);  // each side told apart by its first pixel
    const std::u16string name = u"C:\\stack\\side" + simscanner::Number(i) + u".png";
    twaintest::WriteMachineFile(name.c_str(), twaintest::PictureFile(true, kWidth, kHeight, 1, px));
  }
  simscanner::StageFeeder(u"C:\\stack", kDpi);
}

// A DIB (header, colour table, bottom-up rows) as the page store's rows; checks the header.
Picture FromDib(const BYTE* dib, size_t size, int dpi = kDpi) {
  Picture p;
  BITMAPINFOHEADER h;
  if (size < sizeof h) {
    ADD_FAILURE() << "no header";
    return p;
  }
  std::memcpy(&h, dib, sizeof h);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_GT(h.biHeight, 0);  // bottom-up
  p.width = h.biWidth;
  p.height = h.biHeight;
  p.mode = h.biBitCount == 1 ? 0 : h.biBitCount == 8 ? 1 : 2;
  const size_t colours = h.biBitCount == 1 ? 2 : h.biBitCount == 8 ? 256 : 0;
  EXPECT_EQ(h.biClrUsed, colours);
  const size_t header = 40 + 4 * colours;
  const size_t stride = (static_cast<size_t>(p.width) * h.biBitCount + 31) / 32 * 4;
  EXPECT_EQ(h.biSizeImage, stride * p.height);
  EXPECT_EQ(h.biXPelsPerMeter, static_cast<LONG>(dpi * 1000 / 25.4));
  if (size < header + stride * p.height) {
    ADD_FAILURE() << "DIB of " << size << " bytes";
    return p;
  }
  for (size_t i = 0; i < colours; ++i) {
    const BYTE v = static_cast<BYTE>(colours == 2 ? i * 255 : i);
    const BYTE want[4] = {v, v, v, 0};
    EXPECT_EQ(std::memcmp(dib + 40 + 4 * i, want, 4), 0) << "colour " << i;
  }
  const size_t rowBytes = p.RowBytes();
  for (int r = 0; r < p.height; ++r) {
    const BYTE* row = dib + header + (p.height - 1 - r) * stride;
    p.rows.insert(p.rows.end(), row, row + rowBytes);
    if (p.mode == 2)
      for (size_t x = p.rows.size() - rowBytes; x < p.rows.size(); x += 3) std::swap(p.rows[x], p.rows[x + 2]);
    for (size_t pad = rowBytes; pad < stride; ++pad) EXPECT_EQ(row[pad], 0) << "padding of row " << r;
  }
  return p;
}

void ExpectSamePicture(const Picture& got, const Picture& want) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  ASSERT_EQ(got.mode, want.mode);
  ASSERT_EQ(got.rows.size(), want.rows.size());
  const auto diff = std::mismatch(got.rows.begin(), got.rows.end(), want.rows.begin());
  EXPECT_TRUE(diff.first == got.rows.end()) << "first difference in row "
                                            << (diff.first - got.rows.begin()) / static_cast<long>(want.RowBytes());
}

// An application with the source enabled without a window on a staged glass or feeder.
class Batch {
 public:
  explicit Batch(twaintest::Source source = twaintest::Source::kHeadless) : staged(source) {
    EXPECT_EQ(app.OpenManager(), TWRC_SUCCESS);
    EXPECT_EQ(app.OpenSource(), TWRC_SUCCESS);
  }
  // A box the installed source shows (an error of a scan) is closed as soon as it waits, and
  // fails the test, rather than waiting for a person.
  ~Batch() { EXPECT_EQ(nobody.errors(), std::vector<std::string>{}); }
  void Set(int mode, int dpi = kDpi, bool feeder = false, bool duplex = false) {
    EXPECT_EQ(twaintest::SetOne16(app, ICAP_PIXELTYPE, TWTY_UINT16, static_cast<TW_UINT16>(mode)).first, TWRC_SUCCESS);
    EXPECT_EQ(twaintest::SetFix(app, ICAP_XRESOLUTION, static_cast<float>(dpi)).first, TWRC_SUCCESS);
    EXPECT_EQ(twaintest::SetFix(app, ICAP_YRESOLUTION, static_cast<float>(dpi)).first, TWRC_SUCCESS);
    if (feeder) {
      EXPECT_EQ(twaintest::SetOne16(app, CAP_FEEDERENABLED, TWTY_BOOL, TRUE).first, TWRC_SUCCESS);
    }
    if (duplex) {
      EXPECT_EQ(twaintest::SetOne16(app, CAP_DUPLEXENABLED, TWTY_BOOL, TRUE).first, TWRC_SUCCESS);
    }
  }
  void Letter() { EXPECT_EQ(twaintest::SetOne16(app, ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_USLETTER).first, TWRC_SUCCESS); }
  void Frame(float r, float b) { EXPECT_EQ(twaintest::SetFrame(app, 0, 0, r, b).first, TWRC_SUCCESS); }
  // A letter-sized batch of the glass's picture in a mode, or of a grey stack in the feeder.
  bool EnableGlass(int mode) {
    StageGlass(mode);
    Set(mode);
    Letter();
    return Enable();
  }
  bool EnableFeeder(int sides) {
    StageFeeder(sides);
    Set(1, kDpi, true);
    Letter();
    return Enable();
  }
  bool Enable() {
    if (app.Enable(false) != TWRC_SUCCESS) return false;
    return app.Events() == std::vector<TW_UINT16>{MSG_XFERREADY};
  }
  TW_IMAGEINFO Info() {
    TW_IMAGEINFO info = {};
    EXPECT_EQ(app.Ds(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
    return info;
  }
  Codes Native(Picture* out, int dpi = kDpi) {
    TW_HANDLE h = nullptr;
    const Codes c = app.Try(DAT_IMAGENATIVEXFER, MSG_GET, &h, DG_IMAGE);
    if (c.rc == TWRC_XFERDONE) {
      EXPECT_TRUE(h);
      const BYTE* dib = static_cast<const BYTE*>(GlobalLock(h));
      *out = FromDib(dib, GlobalSize(h), dpi);
      GlobalUnlock(h);
      GlobalFree(h);
    } else {
      EXPECT_EQ(h, nullptr);
    }
    return c;
  }
  Codes File(Picture* out, const char* name = "C:\\Windows\\Temp\\page.bmp") {
    TW_SETUPFILEXFER setup = {};
    std::strcpy(setup.FileName, name);
    setup.Format = TWFF_BMP;
    EXPECT_EQ(app.Ds(DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    const Codes c = app.Try(DAT_IMAGEFILEXFER, MSG_GET, nullptr, DG_IMAGE);
    if (c.rc != TWRC_XFERDONE) return c;
    std::ifstream f(staged.root().host("Windows/Temp/page.bmp"), std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    BITMAPFILEHEADER head{};
    if (bytes.size() < sizeof head) {
      ADD_FAILURE() << "no file";
      return c;
    }
    std::memcpy(&head, bytes.data(), sizeof head);
    // The packed header's fields by value.
    const WORD type = head.bfType;
    const DWORD fileSize = head.bfSize, offBits = head.bfOffBits;
    EXPECT_EQ(type, 0x4D42);
    EXPECT_EQ(fileSize, bytes.size());
    *out = FromDib(bytes.data() + sizeof head, bytes.size() - sizeof head);
    const size_t colours = out->mode == 0 ? 2 : out->mode == 1 ? 256 : 0;
    EXPECT_EQ(offBits, 14 + 40 + 4 * colours);
    return c;
  }
  // The page by memory transfers of length-byte buffers (a global-memory handle when asked),
  // each block checked against the rules of memory transfers.
  Codes Memory(Picture* out, int width, int height, int mode, TW_UINT32 length, bool handle = false) {
    return Memory(out, width, height, mode, std::vector<TW_UINT32>{length}, handle);
  }
  // The same with buffers of these lengths in turn.
  Codes Memory(Picture* out, int width, int height, int mode, const std::vector<TW_UINT32>& lengths,
               bool handle = false) {
    *out = Picture{width, height, mode, std::vector<BYTE>(RowBytesOf(width, mode) * height, 0xA5)};
    const size_t rowBytes = out->RowBytes();
    const TW_UINT32 most = *std::max_element(lengths.begin(), lengths.end());
    std::vector<BYTE> buffer(most);
    HGLOBAL block = handle ? GlobalAlloc(GHND, most) : nullptr;
    const TW_MEMREF mem = handle ? static_cast<TW_MEMREF>(block) : buffer.data();
    const TW_UINT32 flags = TWMF_APPOWNS | (handle ? TWMF_HANDLE : TWMF_POINTER);
    int rowsDone = 0;
    size_t pieceDone = 0;
    for (int block_no = 0; block_no < 1000000; ++block_no) {
      const TW_UINT32 length = lengths[static_cast<size_t>(block_no) % lengths.size()];
      TW_IMAGEMEMXFER x;
      std::memset(&x, 0xEE, sizeof x);
      x.Memory.Flags = flags;
      x.Memory.Length = length;
      TwStore(reinterpret_cast<BYTE*>(&x.Memory) + offsetof(TW_MEMORY, TheMem), mem);
      const Codes c = app.Try(DAT_IMAGEMEMXFER, MSG_GET, &x, DG_IMAGE);
      if (c.rc != TWRC_SUCCESS && c.rc != TWRC_XFERDONE) {
        if (block) GlobalFree(block);
        return c;
      }
      SCOPED_TRACE("block " + std::to_string(block_no));
      const TW_UINT32 gotFlags = x.Memory.Flags, gotLength = x.Memory.Length;
      EXPECT_EQ(gotFlags, flags);
      EXPECT_EQ(gotLength, length);
      EXPECT_EQ(TwLoad<TW_MEMREF>(reinterpret_cast<BYTE*>(&x.Memory) + offsetof(TW_MEMORY, TheMem)), mem);
      // The packed record's fields by value.
      const TW_UINT32 compression = x.Compression, bytesPerRow = x.BytesPerRow, columns = x.Columns, rows = x.Rows,
                      xOffset = x.XOffset, yOffset = x.YOffset, written = x.BytesWritten;
      EXPECT_EQ(compression, TWCP_NONE);
      EXPECT_LE(written, length);
      EXPECT_EQ(written, rows * bytesPerRow);
      const BYTE* data = handle ? static_cast<const BYTE*>(GlobalLock(block)) : buffer.data();
      if (bytesPerRow >= rowBytes) {
        // Whole rows.
        EXPECT_EQ(pieceDone, 0u);
        EXPECT_EQ(xOffset, 0u);
        EXPECT_EQ(columns, static_cast<TW_UINT32>(width));
        EXPECT_EQ(yOffset, static_cast<TW_UINT32>(rowsDone));
        for (TW_UINT32 r = 0; r < rows && rowsDone < height; ++r, ++rowsDone)
          std::memcpy(&out->rows[rowsDone * rowBytes], data + r * bytesPerRow, rowBytes);
      } else {
        // A piece of a row, in whole pixels of the mode.
        const size_t pixelBytes = mode == 2 ? 3 : 1, pixelsPerByte = mode == 0 ? 8 : 1;
        EXPECT_EQ(rows, 1u);
        EXPECT_EQ(yOffset, static_cast<TW_UINT32>(rowsDone));
        EXPECT_EQ(xOffset, pieceDone / pixelBytes * pixelsPerByte);
        EXPECT_EQ(written % pixelBytes, 0u);
        EXPECT_EQ(columns, std::min<size_t>(written / pixelBytes * pixelsPerByte, width - xOffset));
        if (pieceDone + written <= rowBytes)
          std::memcpy(&out->rows[rowsDone * rowBytes + pieceDone], data, written);
        pieceDone += written;
        if (pieceDone >= rowBytes) {
          EXPECT_EQ(pieceDone, rowBytes);
          pieceDone = 0;
          ++rowsDone;
        }
      }
      if (handle) GlobalUnlock(block);
      const bool last = rowsDone == height && pieceDone == 0;
      EXPECT_EQ(c.rc, last ? TWRC_XFERDONE : TWRC_SUCCESS);
      if (c.rc == TWRC_XFERDONE || last) {
        if (block) GlobalFree(block);
        return c;
      }
    }
    ADD_FAILURE() << "no end";
    if (block) GlobalFree(block);
    return {};
  }
  // Only state 5 answers both of these with a sequence error and then lets the source be
  // disabled; state 7 refuses DAT_IMAGEINFO but resets.
  bool InStateFive() {
    TW_IMAGEINFO info = {};
    TW_PENDINGXFERS pending = {};
    return app.Try(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE) == Codes{TWRC_FAILURE, TWCC_SEQERROR} &&
           app.Try(DAT_PENDINGXFERS, MSG_RESET, &pending) == Codes{TWRC_FAILURE, TWCC_SEQERROR};
  }
  TW_UINT16 Pending() {
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    EXPECT_EQ(app.Ds(DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    return pending.Count;
  }
  Codes EndXfer(TW_UINT16* count) {
    TW_PENDINGXFERS pending = {0xFFFF, 0};
    const Codes c = app.Try(DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    *count = pending.Count;
    return c;
  }
  // One page by native transfer, and MSG_ENDXFER ends the batch.
  void ExpectABatchOfOnePage() {
    Picture got;
    ASSERT_EQ(Native(&got), (Codes{TWRC_XFERDONE, TWCC_SUCCESS}));
    TW_UINT16 count = 0xFFFF;
    EXPECT_EQ(EndXfer(&count), (Codes{TWRC_SUCCESS, TWCC_SUCCESS}));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(InStateFive());
  }
  // The error boxes the test variant showed; the installed source shows its own dialogs, which
  // these tests never meet.
  std::vector<UINT> Errors() {
    if (staged.installed()) return {};
    auto take = app.SourceExport<int(WINAPI*)(UINT*, int)>("HeadlessTakeErrors");
    UINT ids[16] = {};
    const int n = take ? take(ids, 16) : 0;
    return std::vector<UINT>(ids, ids + std::min(n, 16));
  }

  winplat::testuser::ScriptRun nobody{winplat::testuser::Script{}, 2000};
  StagedSource staged;
  App app;
};

// The end-to-end batches that run against both sources: the test variant and the installed one.
class TwainEndToEnd : public testing::TestWithParam<twaintest::Source> {};
std::string SourceName(const testing::TestParamInfo<twaintest::Source>& info) {
  return info.param == twaintest::Source::kHeadless ? "TestVariant" : "Installed";
}
INSTANTIATE_TEST_SUITE_P(Sources, TwainEndToEnd, testing::Values(twaintest::Source::kHeadless, twaintest::Source::kInstalled),
                         SourceName);

constexpr Codes kDone = {TWRC_XFERDONE, TWCC_SUCCESS};
constexpr Codes kOk = {TWRC_SUCCESS, TWCC_SUCCESS};
constexpr Codes kCancel = {TWRC_CANCEL, TWCC_SUCCESS};

enum Mechanism { kNative, kFile, kMemPreferred, kMemMinimum, kMemOneRow, kMemThirdOfRow, kMemHandle };

Codes Transfer(Batch& b, Mechanism m, int mode, Picture* got) {
  const TW_UINT32 row = static_cast<TW_UINT32>(RowBytesOf(kWidth, mode));
  switch (m) {
    case kNative: return b.Native(got);
    case kFile: return b.File(got);
    case kMemPreferred: return b.Memory(got, kWidth, kHeight, mode, 0xFFFF);
    case kMemMinimum: return b.Memory(got, kWidth, kHeight, mode, 0x4000);
    case kMemOneRow: return b.Memory(got, kWidth, kHeight, mode, row);
    case kMemThirdOfRow: return b.Memory(got, kWidth, kHeight, mode, row / 3);
    case kMemHandle: return b.Memory(got, kWidth, kHeight, mode, 0x4000, true);
  }
  return {};
}

// Each mode of the glass page by every transfer: exactly its pixels, with DAT_IMAGEINFO agreeing,
// then state 7, the end of the batch in state 5, and the source disabled.
TEST_P(TwainEndToEnd, AGlassPageInEachModeByEveryTransferIsExactlyItsPixels) {
  const std::vector<Mechanism> all = {kNative, kFile, kMemPreferred, kMemMinimum, kMemOneRow, kMemThirdOfRow, kMemHandle};
  // The installed source, whose window takes longer to open, shares the transfer code: one
  // transfer of each kind, the memory one in pieces of rows.
  const std::vector<Mechanism> some = {kNative, kFile, kMemThirdOfRow};
  for (int mode : {2, 1, 0}) {
    const Picture want = Expected(kWidth, kHeight, mode);
    for (Mechanism m : GetParam() == twaintest::Source::kInstalled ? some : all) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", transfer " + std::to_string(m));
      Batch b(GetParam());
      ASSERT_TRUE(b.EnableGlass(mode));
      const TW_IMAGEINFO info = b.Info();
      EXPECT_EQ(info.ImageWidth, kWidth);
      EXPECT_EQ(info.ImageLength, kHeight);
      EXPECT_EQ(info.PixelType, mode);
      EXPECT_EQ(info.BitsPerPixel, mode == 0 ? 1 : mode == 1 ? 8 : 24);
      EXPECT_EQ(info.XResolution.Whole, kDpi);
      EXPECT_EQ(b.Pending(), 1);
      Picture got;
      ASSERT_EQ(Transfer(b, m, mode, &got), kDone);
      ExpectSamePicture(got, want);
      // State 7: no image information, nothing pending on the glass.
      TW_IMAGEINFO again = {};
      EXPECT_EQ(b.app.Try(DAT_IMAGEINFO, MSG_GET, &again, DG_IMAGE), (Codes{TWRC_FAILURE, TWCC_SEQERROR}));
      EXPECT_EQ(b.Pending(), 0);
      TW_UINT16 count = 0xFFFF;
      EXPECT_EQ(b.EndXfer(&count), kOk);
      EXPECT_EQ(count, 0);
      EXPECT_TRUE(b.InStateFive());
      EXPECT_EQ(b.app.Disable(), TWRC_SUCCESS);
      EXPECT_EQ(b.Errors(), std::vector<UINT>{});
    }
  }
}

// At 1,200 dpi a colour row passes any buffer: it comes in pieces of whole pixels, the same
// pixels as the native transfer of the same scan. A row begun in a buffer smaller than the row
// ends in the next buffers, whatever their size within the setup's range: every byte of the page
// once, in order.
TEST(TwainTransfers, RowsLongerThanTheBufferComeInPiecesOfWholePixels) {
  struct Case {
    float right, bottom;
    int width, height;
    std::vector<TW_UINT32> buffers;
  } const cases[] = {
      {2.0f, 0.25f, 2400, 300, {1000}},                                  // rows of 7,200 bytes
      {5.0f, 0.05f, 6000, 60, {0x4000, 0xFFFF, 20000, 0x4000, 0x4000}},  // rows of 18,000 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Picture native, memory;
    for (int pass = 0; pass < 2; ++pass) {
      Batch b;
      StageGlass(2);
      b.Set(2, 1200);
      b.Frame(c.right, c.bottom);
      ASSERT_TRUE(b.Enable());
      ASSERT_EQ(pass == 0 ? b.Native(&native, 1200) : b.Memory(&memory, c.width, c.height, 2, c.buffers), kDone);
    }
    ExpectSamePicture(memory, native);
  }
}

TEST(TwainTransfers, MemoryBuffersThatHoldNoPixelAreRefusedAndTheTransferGoesOn) {
  Batch b;
  ASSERT_TRUE(b.EnableGlass(2));
  BYTE two[2] = {0x11, 0x22};
  TW_IMAGEMEMXFER x = {};
  x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
  x.Memory.Length = 2;  // less than one colour pixel
  TwStore(reinterpret_cast<BYTE*>(&x.Memory) + offsetof(TW_MEMORY, TheMem), static_cast<TW_MEMREF>(two));
  EXPECT_EQ(b.app.Try(DAT_IMAGEMEMXFER, MSG_GET, &x, DG_IMAGE), (Codes{TWRC_FAILURE, TWCC_BADVALUE}));
  EXPECT_EQ(two[0], 0x11);
  Picture got;
  ASSERT_EQ(b.Memory(&got, kWidth, kHeight, 2, 0xFFFF), kDone);
  ExpectSamePicture(got, Expected(kWidth, kHeight, 2));
}

constexpr Codes kToldFailure = {TWRC_FAILURE, TWCC_OPERATIONERROR};

// A page store that cannot be made (here: the temporary folder does not exist) fails the
// windowless transfer with its one box, 1105, which told the user; the store's failure is not
// reported a second time as a scanner error. The source stays in state 6 with nothing to hand
// over, and MSG_ENDXFER ends the batch.
TEST(TwainTransfers, APageStoreThatCannotBeMadeFailsTheTransferWithItsOneBox) {
  for (Mechanism m : {kNative, kFile, kMemPreferred}) {
    SCOPED_TRACE(m);
    Batch b;
    ASSERT_TRUE(b.EnableGlass(1));
    WCHAR old[MAX_PATH] = {};
    const DWORD had = GetEnvironmentVariableW(u"TMP", old, MAX_PATH);
    ASSERT_LT(had, static_cast<DWORD>(MAX_PATH));
    ASSERT_TRUE(SetEnvironmentVariableW(u"TMP", u"C:\\NoSuchFolder"));
    Picture got;
    EXPECT_EQ(Transfer(b, m, 1, &got), kToldFailure);
    SetEnvironmentVariableW(u"TMP", had ? old : nullptr);
    EXPECT_EQ(b.Errors(), std::vector<UINT>{1105});
    EXPECT_EQ(b.Pending(), 0);
    TW_UINT16 count = 0xFFFF;
    EXPECT_EQ(b.EndXfer(&count), kOk);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(b.InStateFive());
  }
}

// MSG_RESET in state 6 ends the batch; a new enable scans again.
TEST_P(TwainEndToEnd, ResetEndsTheBatchAndANewEnableScansAgain) {
  Batch b(GetParam());
  ASSERT_TRUE(b.EnableGlass(1));
  TW_PENDINGXFERS pending = {0xFFFF, 0};
  EXPECT_EQ(b.app.Try(DAT_PENDINGXFERS, MSG_RESET, &pending), kOk);
  EXPECT_EQ(pending.Count, 0);
  EXPECT_TRUE(b.InStateFive());
  EXPECT_EQ(b.app.Events(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});  // the scanner has been closed
  ASSERT_EQ(b.app.Disable(), TWRC_SUCCESS);
  ASSERT_TRUE(b.Enable());
  Picture got;
  ASSERT_EQ(b.Native(&got), kDone);
  ExpectSamePicture(got, Expected(kWidth, kHeight, 1));
}

// A windowless batch that found no page fails its enable: the source stays in state 4, where every
// transfer is out of sequence, and the page of the batch before is never handed over again.
TEST(TwainTransfers, EveryTransferAfterAWindowlessBatchThatFailedBeforeItsFirstPageIsRefused) {
  for (Mechanism m : {kNative, kFile, kMemPreferred}) {
    SCOPED_TRACE(m);
    Batch b;
    // A first batch leaves its page in the store.
    ASSERT_TRUE(b.EnableGlass(2));
    Picture got;
    ASSERT_EQ(b.Native(&got), kDone);
    TW_UINT16 count = 0xFFFF;
    b.EndXfer(&count);
    ASSERT_EQ(b.app.Disable(), TWRC_SUCCESS);
    b.app.Events();
    auto fail = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessFailScan");
    ASSERT_TRUE(fail);
    fail(1);
    EXPECT_EQ(b.app.Enable(false), TWRC_FAILURE);
    EXPECT_EQ(b.app.Events(), std::vector<TW_UINT16>{});
    EXPECT_EQ(Transfer(b, m, 2, &got), (Codes{TWRC_FAILURE, TWCC_SEQERROR}));
    fail(0);
  }
}

TEST(TwainTransfers, ABmpFileThatCannotBeWrittenFailsAndLeavesNoFile) {
  Batch b;
  ASSERT_TRUE(b.EnableGlass(2));
  TW_SETUPFILEXFER setup = {};
  std::strcpy(setup.FileName, "C:\\Windows\\Temp\\page.bmp");
  ASSERT_EQ(b.app.Ds(DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
  // The name is taken by a folder: the file cannot be made.
  const std::string host = b.staged.root().host("Windows/Temp/page.bmp");
  std::filesystem::remove(host);
  std::filesystem::create_directory(host);
  EXPECT_EQ(b.app.Try(DAT_IMAGEFILEXFER, MSG_GET, nullptr, DG_IMAGE), (Codes{TWRC_FAILURE, TWCC_BUMMER}));
  EXPECT_TRUE(std::filesystem::is_directory(host));
  EXPECT_TRUE(b.InStateFive());
}

// The hosts MSPVIEW.EXE and MSPSCAN.EXE may transfer the glass page again: MSG_ENDXFER answers
// Count 1 and the next transfer scans anew, opening the scanner again when the native transfer
// closed it. A host that follows in the same process gets the ordinary end of the batch.
TEST(TwainTransfers, MspHostsTransferTheGlassPageAgainWithANewScan) {
  for (Mechanism m : {kNative, kMemPreferred}) {
    SCOPED_TRACE(m);
    {
      twaintest::HostProgram host(u"C:\\Windows\\mspview.exe");
      Batch b;
      ASSERT_TRUE(b.EnableGlass(2));
      const int opens = simscanner::GetInt(u"Record", u"Opens");
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Picture got;
        ASSERT_EQ(Transfer(b, m, 2, &got), kDone);
        ExpectSamePicture(got, Expected(kWidth, kHeight, 2));
        TW_UINT16 count = 0xFFFF;
        EXPECT_EQ(b.EndXfer(&count), kOk);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(b.Pending(), 1);
      }
      // The native transfer closes the scanner after each page: the second scan opened it again.
      EXPECT_EQ(simscanner::GetInt(u"Record", u"Opens") - opens, m == kNative ? 1 : 0);
      TW_PENDINGXFERS pending = {0xFFFF, 0};
      EXPECT_EQ(b.app.Try(DAT_PENDINGXFERS, MSG_RESET, &pending), kOk);
      EXPECT_TRUE(b.InStateFive());
      EXPECT_EQ(b.Errors(), std::vector<UINT>{});
    }
  }
  twaintest::HostProgram host(u"C:\\Program Files\\Other\\scanhost.exe");
  Batch b;
  ASSERT_TRUE(b.EnableGlass(2));
  b.ExpectABatchOfOnePage();
}

// APP mode: the scan of a page clears the crop of the saved-image settings and commits them
// without redrawing the panel; a further page commits them again for its file name (the glass
// page again for MSPSCAN.EXE), the end of the batch does not.
TEST(TwainTransfers, AppModeCommitsTheSaveSettingsAtTheScanAndForEachFurtherPage) {
  twaintest::HostProgram host(u"C:\\Windows\\MSPSCAN.EXE");
  Batch b;
  ASSERT_EQ(twaintest::SetOne16(b.app, 0x8123, TWTY_BOOL, TRUE).first, TWRC_SUCCESS);
  auto take = b.app.SourceExport<int(WINAPI*)(int*, int)>("HeadlessTakeCommits");
  ASSERT_TRUE(take);
  const auto commits = [&] {
    int got[4 * 8] = {};
    const int n = take(got, 8);
    return std::vector<int>(got, got + 4 * std::min(n, 8));
  };
  ASSERT_TRUE(b.EnableGlass(1));
  commits();
  Picture got;
  ASSERT_EQ(b.Native(&got), kDone);
  EXPECT_EQ(commits(), (std::vector<int>{TRUE, FALSE, 0, 0}));
  TW_UINT16 count = 0xFFFF;
  EXPECT_EQ(b.EndXfer(&count), kOk);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(commits(), (std::vector<int>{FALSE, FALSE, 0, 0}));
  TW_PENDINGXFERS pending = {0xFFFF, 0};
  EXPECT_EQ(b.app.Try(DAT_PENDINGXFERS, MSG_RESET, &pending), kOk);
  EXPECT_EQ(commits(), std::vector<int>{});
}

// iRotate 1, 2 and 3 turn the glass page exactly by 270, 90 and 180 degrees clockwise, width and
// length exchanged for the quarter turns, by native and memory transfer alike.
TEST(TwainTransfers, TheAdvancedPagesRotationTurnsThePageExactly) {
  const Picture flat = Expected(kWidth, kHeight, 1);
  for (const auto& [rotate, mechanism] : {std::pair{1, kNative}, std::pair{2, kNative}, std::pair{3, kNative},
                                         std::pair{1, kMemPreferred}}) {
    SCOPED_TRACE(testing::Message() << "iRotate " << rotate << ", transfer " << mechanism);
    Batch b;
    auto setRotate = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessSetRotate");
    ASSERT_TRUE(setRotate);
    setRotate(rotate);
    ASSERT_TRUE(b.EnableGlass(1));
    const int angle = rotate == 1 ? 270 : rotate == 2 ? 90 : 180;
    const bool quarter = angle != 180;
    Picture want{quarter ? kHeight : kWidth, quarter ? kWidth : kHeight, 1, std::vector<BYTE>(flat.rows.size())};
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Clockwise: by 90 the first column, read bottom to top, becomes the first row.
        const int tx = angle == 90 ? kHeight - 1 - y : angle == 270 ? y : kWidth - 1 - x;
        const int ty = angle == 90 ? x : angle == 270 ? kWidth - 1 - x : kHeight - 1 - y;
        want.rows[static_cast<size_t>(ty) * want.width + tx] = flat.rows[static_cast<size_t>(y) * kWidth + x];
      }
    const TW_IMAGEINFO info = b.Info();
    EXPECT_EQ(info.ImageWidth, want.width);
    EXPECT_EQ(info.ImageLength, want.height);
    Picture got;
    ASSERT_EQ(mechanism == kNative ? b.Native(&got) : b.Memory(&got, want.width, want.height, 1, 0xFFFF), kDone);
    ExpectSamePicture(got, want);
    setRotate(0);
  }
}

// Three pages, and three two-sided sheets, come in order with counts 1, ..., 1, 0.
TEST_P(TwainEndToEnd, FeederPagesComeInOrderWithTheirPendingCounts) {
  for (bool duplex : {false, true}) {
    SCOPED_TRACE(duplex);
    const int sides = duplex ? 6 : 3;
    Batch b(GetParam());
    StageFeeder(sides);
    b.Set(1, kDpi, true, duplex);
    b.Letter();
    ASSERT_TRUE(b.Enable());
    for (int i = 0; i < sides; ++i) {
      SCOPED_TRACE(i);
      Picture got;
      ASSERT_EQ(i % 2 ? b.Memory(&got, kWidth, kHeight, 1, 0xFFFF) : b.Native(&got), kDone);
      Picture want = Expected(kWidth, kHeight, 1);
      want.rows[0] = static_cast<BYTE>(i);
      ExpectSamePicture(got, want);
      TW_UINT16 count = 0xFFFF;
      EXPECT_EQ(b.EndXfer(&count), kOk);
      EXPECT_EQ(count, i + 1 < sides ? 1 : 0);
      if (count) {
        EXPECT_EQ(b.Pending(), 1);
      }
    }
    EXPECT_TRUE(b.InStateFive());
    EXPECT_EQ(b.app.Disable(), TWRC_SUCCESS);
  }
}

// The user at the scanner: Start once the manual two-sided prompt has come up (shown() counts
// its showings), after readMs of reading it.
std::thread PressStartOncePrompted(int(WINAPI* shown)(), int before, DWORD readMs) {
  return std::thread([=] {
    for (int i = 0; i < 600 && shown() == before; ++i) Sleep(50);
    Sleep(readMs);
    simscanner::PressStart();
  });
}

// Manual duplex: the fronts of two sheets, then the user turns the stack and presses Start on the
// scanner's panel while the manual-duplex dialog shows, then the backs, each given a half turn
// (the turned stack feeds them upside down).
TEST(TwainFeeder, AManualDuplexBatchWaitsForStartThenBringsTheBacks) {
  Batch b;
  auto manual = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessSetManualDuplex");
  auto shown = b.app.SourceExport<int(WINAPI*)()>("HeadlessManualDuplexShown");
  ASSERT_TRUE(manual && shown);
  manual(1);
  ASSERT_TRUE(b.EnableFeeder(4));
  const int before = shown();
  std::thread user = PressStartOncePrompted(shown, before, 0);
  const int order[] = {0, 2, 1, 3};  // side files: front, back of sheet 1, then of sheet 2
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Picture got;
    ASSERT_EQ(b.Native(&got), kDone);
    Picture want = Expected(kWidth, kHeight, 1);
    want.rows[0] = static_cast<BYTE>(order[i]);
    if (i >= 2) std::reverse(want.rows.begin(), want.rows.end());  // a half turn of grey pixels
    ExpectSamePicture(got, want);
    TW_UINT16 count = 0xFFFF;
    EXPECT_EQ(b.EndXfer(&count), kOk);
    EXPECT_EQ(count, i < 3 ? 1 : 0);
  }
  user.join();
  EXPECT_EQ(shown(), before + 1);
  EXPECT_TRUE(b.InStateFive());
  manual(0);
}

int g_waitTicks = 0;
void CALLBACK WaitTick(HWND, UINT, UINT_PTR, DWORD) { ++g_waitTicks; }

// The application quits while the source waits for the turned stack: the wait still runs the
// thread's timers, its manual two-sided prompt comes up and is answered by Start, the backs come,
// and the WM_QUIT is in the queue with its code when the wait returns.
TEST(TwainFeeder, AQuitDuringTheManualDuplexWaitStaysForTheApplicationAndTheWaitGoesOn) {
  Batch b;
  auto manual = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessSetManualDuplex");
  auto shown = b.app.SourceExport<int(WINAPI*)()>("HeadlessManualDuplexShown");
  ASSERT_TRUE(manual && shown);
  manual(1);
  ASSERT_TRUE(b.EnableFeeder(4));
  const int before = shown();
  std::thread user = PressStartOncePrompted(shown, before, 300);  // the person reads the prompt
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Picture got;
    ASSERT_EQ(b.Native(&got), kDone);
    TW_UINT16 count = 0xFFFF;
    if (i != 1) {
      EXPECT_EQ(b.EndXfer(&count), kOk);
      continue;
    }
    // The fronts are in: the end of this transfer waits for the turned stack.
    g_waitTicks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 40, WaitTick);
    PostQuitMessage(7);
    EXPECT_EQ(b.EndXfer(&count), kOk);
    KillTimer(nullptr, timer);
    EXPECT_EQ(count, 1);
    EXPECT_GT(g_waitTicks, 1) << "the wait ran no timer";
    EXPECT_EQ(shown(), before + 1);
    MSG msg = {};
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit was lost";
    EXPECT_EQ(msg.wParam, 7u);
  }
  user.join();
  EXPECT_TRUE(b.InStateFive());
  manual(0);
}

// APP mode with automatic deskew scans each page before MSG_XFERREADY. In a manual two-sided
// batch the source still counts the next transfer as the scan of its page (a cancel of the pass
// is the user's), yet no transfer reads another page over the one waiting: fronts, then backs,
// each once, by native and by memory transfer alike. The sides are flat shades, which a deskew
// or a half turn leaves as they are.
TEST(TwainFeeder, AnAppManualDuplexBatchScannedBeforeXferReadyHandsEachPageOverOnce) {
  Batch b;
  auto manual = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessSetManualDuplex");
  auto deskew = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessSetAutoRotate");
  auto needScan = b.app.SourceExport<int(WINAPI*)()>("HeadlessNeedScan");
  auto shown = b.app.SourceExport<int(WINAPI*)()>("HeadlessManualDuplexShown");
  ASSERT_TRUE(manual && deskew && needScan && shown);
  ASSERT_EQ(twaintest::SetOne16(b.app, 0x8123, TWTY_BOOL, TRUE).first, TWRC_SUCCESS);
  CreateDirectoryW(u"C:\\flat", nullptr);
  constexpr int kSide = 120;  // pixels: 0.8 inch at 150 dpi
  for (int i = 0; i < 4; ++i)
    twaintest::WriteMachineFile((u"C:\\flat\\side" + simscanner::Number(i) + u".png").c_str(),
                                twaintest::PictureFile(true, kSide, kSide, 1,
                                                       std::vector<BYTE>(kSide * kSide, static_cast<BYTE>(40 * (i + 1)))));
  simscanner::StageFeeder(u"C:\\flat", kDpi);
  manual(1);
  deskew(1);
  b.Set(1, kDpi, true);
  b.Frame(0.8f, 0.8f);
  const int before = shown();
  ASSERT_TRUE(b.Enable());
  std::thread user = PressStartOncePrompted(shown, before, 0);
  const int order[] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(needScan(), 1);
    Picture got;
    ASSERT_EQ(i % 2 ? b.Memory(&got, kSide, kSide, 1, 0xFFFF) : b.Native(&got), kDone);
    ASSERT_EQ(got.rows.size(), static_cast<size_t>(kSide * kSide));
    EXPECT_EQ(got.rows[got.rows.size() / 2 + kSide / 2], 40 * (order[i] + 1));
    TW_UINT16 count = 0xFFFF;
    EXPECT_EQ(b.EndXfer(&count), kOk);
    EXPECT_EQ(count, i < 3 ? 1 : 0);
  }
  user.join();
  EXPECT_TRUE(b.InStateFive());
  deskew(0);
  manual(0);
}

TEST_P(TwainEndToEnd, AShortLastFeederPageIsWhiteBelowItsRows) {
  Batch b(GetParam());
  simscanner::SetFault(u"ShortLastPage", 1000);
  ASSERT_TRUE(b.EnableFeeder(2));
  Picture got;
  ASSERT_EQ(b.Native(&got), kDone);
  TW_UINT16 count = 0;
  ASSERT_EQ(b.EndXfer(&count), kOk);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(b.Native(&got), kDone);
  Picture want = Expected(kWidth, kHeight, 1);
  want.rows[0] = 1;
  std::fill(want.rows.begin() + 1000 * kWidth, want.rows.end(), 0xFF);
  ExpectSamePicture(got, want);
}

// The user cancels while page 2 is read: that transfer cancels, and the MSG_ENDXFER every
// application sends then ends the batch (Count 0, state 5).
TEST(TwainFeeder, TheUsersCancelWhilePageTwoIsReadCancelsItsTransfer) {
  for (Mechanism m : {kNative, kFile, kMemPreferred}) {
    SCOPED_TRACE(m);
    Batch b;
    ASSERT_TRUE(b.EnableFeeder(3));
    auto progress = b.app.SourceExport<void(WINAPI*)(int*)>("HeadlessProgress");
    auto cancelIn = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessCancelInPass");
    ASSERT_TRUE(progress && cancelIn);
    int shown[2] = {};
    progress(shown);
    cancelIn(shown[0] + 2);
    Picture got;
    ASSERT_EQ(Transfer(b, m, 1, &got), kDone);
    TW_UINT16 count = 0;
    ASSERT_EQ(b.EndXfer(&count), kOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(Transfer(b, m, 1, &got), kCancel);
    EXPECT_EQ(b.Pending(), 0);
    count = 0xFFFF;
    EXPECT_EQ(b.EndXfer(&count), kOk);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(b.InStateFive());
    EXPECT_EQ(b.Errors(), std::vector<UINT>{});  // a cancel is no error
    cancelIn(0);
  }
}

// A Cancel pressed as the progress box of a glass scan shows, before the scan thread has started
// the scanner, ends that scan cancelled: the start does not forget it.
TEST(TwainTransfers, ACancelPressedBeforeTheScannerStartsCancelsTheScan) {
  for (Mechanism m : {kNative, kFile, kMemPreferred}) {
    SCOPED_TRACE(m);
    Batch b;
    ASSERT_TRUE(b.EnableGlass(1));
    auto progress = b.app.SourceExport<void(WINAPI*)(int*)>("HeadlessProgress");
    auto cancelAsShown = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessCancelAsPassShows");
    ASSERT_TRUE(progress && cancelAsShown);
    int shown[2] = {};
    progress(shown);
    cancelAsShown(shown[0] + 1);
    Picture got;
    EXPECT_EQ(Transfer(b, m, 1, &got), kCancel);
    cancelAsShown(0);
    progress(shown);
    EXPECT_LT(shown[1], 100);  // the page was not read to its end
    TW_UINT16 count = 0xFFFF;
    EXPECT_EQ(b.EndXfer(&count), kOk);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(b.InStateFive());
    EXPECT_EQ(b.Errors(), std::vector<UINT>{});  // a cancel is no error
  }
}

// A jam while the first page is read, without the window: the transfer fails with the jam's box
// and TWCC_OPERATIONERROR (the user was told), not as the user's cancel. The source stays usable
// in state 6 with nothing to hand over (a second transfer fails too, nothing is pending), and
// MSG_ENDXFER ends the batch; the next batch scans.
TEST(TwainFeeder, AJamWhileAPageIsReadFailsItsWindowlessTransfer) {
  for (Mechanism m : {kNative, kFile, kMemPreferred}) {
    SCOPED_TRACE(m);
    Batch b;
    simscanner::SetFault(u"JamAtPage", 1);
    ASSERT_TRUE(b.EnableFeeder(3));
    Picture got;
    EXPECT_EQ(Transfer(b, m, 1, &got), kToldFailure);
    EXPECT_EQ(b.Errors(), std::vector<UINT>{1143});
    EXPECT_EQ(Transfer(b, m, 1, &got), (Codes{TWRC_FAILURE, TWCC_BUMMER}));
    EXPECT_EQ(b.Pending(), 0);
    TW_UINT16 count = 0xFFFF;
    EXPECT_EQ(b.EndXfer(&count), kOk);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(b.InStateFive());
    simscanner::SetFault(u"JamAtPage", 0);
    EXPECT_EQ(b.app.Disable(), TWRC_SUCCESS);
    b.app.Events();
    ASSERT_TRUE(b.EnableGlass(1));
    ASSERT_EQ(Transfer(b, m, 1, &got), kDone);
    ExpectSamePicture(got, Expected(kWidth, kHeight, 1));
    EXPECT_EQ(b.Errors(), std::vector<UINT>{});
  }
}

// The scanner stops itself (its Cancel key) while it scans page 2: page 1 is the batch.
TEST(TwainFeeder, TheScannersCancelDuringPageTwoEndsTheBatchAfterPageOne) {
  Batch b;
  simscanner::SetFault(u"CancelAtLine", kHeight + 100);
  ASSERT_TRUE(b.EnableFeeder(3));
  b.ExpectABatchOfOnePage();
}

// A jam after page 1: no page 2; MSG_ENDXFER fails with the jam's text (the user was told) and
// ends the batch.
TEST(TwainFeeder, AJamEndsTheBatchWithItsErrorText) {
  Batch b;
  simscanner::SetFault(u"JamAtPage", 2);
  ASSERT_TRUE(b.EnableFeeder(3));
  Picture got;
  ASSERT_EQ(b.Native(&got), kDone);
  TW_UINT16 count = 0xFFFF;
  EXPECT_EQ(b.EndXfer(&count), kToldFailure);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(b.Errors(), std::vector<UINT>{1143});
  EXPECT_TRUE(b.InStateFive());
}

// Too little disk or address space for a next page: the batch ends there with text 1105.
TEST(TwainFeeder, LittleDiskOrMemoryEndsTheBatchBeforeTheNextPage) {
  for (const char* setting : {"DiskFreeBytes", "AvailVirtualBytes"}) {
    SCOPED_TRACE(setting);
    Batch b;
    ASSERT_TRUE(b.EnableFeeder(3));
    Picture got;
    ASSERT_EQ(b.Native(&got), kDone);
    ASSERT_TRUE(winplat::set_root_setting(setting, "200000000"));
    TW_UINT16 count = 0xFFFF;
    EXPECT_EQ(b.EndXfer(&count), kOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(b.Errors(), std::vector<UINT>{1105});
    EXPECT_TRUE(b.InStateFive());
    ASSERT_TRUE(winplat::set_root_setting(setting, ""));
  }
}

TEST(TwainFeeder, ANativeTransferFromTheFeederAt1200DpiIsRefused) {
  Batch b;
  StageFeeder(1);
  b.Set(1, 1200, true);
  b.Frame(1.0f, 1.0f);
  ASSERT_TRUE(b.Enable());
  Picture got;
  EXPECT_EQ(b.Native(&got), (Codes{TWRC_FAILURE, TWCC_BADVALUE}));
  TW_IMAGEINFO info = {};
  EXPECT_EQ(b.app.Ds(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);  // still state 6
  EXPECT_EQ(b.Errors(), std::vector<UINT>{1226});  // the window's box, in the user's language
}

}  // namespace

namespace {

// A PNG file as the page store's rows in a mode: colour as R, G, B; grey; black and white eight
// pixels a byte, 1 white. Its own format must be RGB for colour and grey otherwise.
Picture FromPng(const std::string& hostPath, int mode) {
  std::ifstream f(hostPath, std::ios::binary);
  const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << "no PNG file " << hostPath;
    return p;
  }
  EXPECT_EQ(image.format, mode == 2 ? static_cast<png_uint_32>(PNG_FORMAT_RGB) : static_cast<png_uint_32>(PNG_FORMAT_GRAY));
  image.format = mode == 2 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  std::vector<BYTE> px(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  p = Picture{static_cast<int>(image.width), static_cast<int>(image.height), mode, {}};
  if (mode != 0) {
    p.rows = px;
    return p;
  }
  p.rows.assign(p.RowBytes() * p.height, 0);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const BYTE v = px[static_cast<size_t>(y) * p.width + x];
      EXPECT_TRUE(v == 0 || v == 255) << "pixel " << x << ", " << y;
      if (v) p.rows[y * p.RowBytes() + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
  return p;
}

// The scanning application in a process of its own receives the glass page by each transfer,
// writes it as a PNG file of exactly the staged pixels and records the image information, each
// memory block with its code and the pending count.
TEST(TwainScanAppTransfers, EachTransferWritesTheGlassPagesPixelsAsPng) {
  struct Case {
    int mech, mode;
  };
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
    SCOPED_TRACE(testing::Message() << "mechanism " << c.mech << ", mode " << c.mode);
    StagedSource staged;
    StageGlass(c.mode);
    const std::u16string options = u"--pixeltype " + simscanner::Number(c.mode) + u" --resolution 150 --size 3 --xfermech " +
                                   simscanner::Number(c.mech) + (c.mech == 1 && c.mode == 2 ? u" --membuf 1000" : u"");
    ASSERT_EQ(twaintest::RunScanApp(staged, "xfer", options), 0u);
    const std::string log = twaintest::ReadLog(staged, "xfer");
    const int bits = c.mode == 0 ? 1 : c.mode == 1 ? 8 : 24;
    EXPECT_NE(log.find("page 1: 1275 x 1650, " + std::to_string(bits) + " bits, pixel type " + std::to_string(c.mode) +
                       ", 150 x 150 dpi, " + (c.mode == 2 ? "3" : "1") + " samples\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("pending 0"), std::string::npos) << log;
    if (c.mech == 1 && c.mode == 2) {
      // A row of 3,825 bytes in pieces of 333 pixels, the last of 276.
      EXPECT_NE(log.find("block: compression 0 bytesperrow 999 columns 333 rows 1 x 0 y 0 written 999 code 0\n"),
                std::string::npos);
      EXPECT_NE(log.find("DAT_IMAGEMEMXFER MSG_GET -> TWRC 6 TWCC 0\n"
                         "block: compression 0 bytesperrow 828 columns 276 rows 1 x 999 y 1649 written 828 code 6\n"),
                std::string::npos)
          << log.substr(log.size() > 600 ? log.size() - 600 : 0);
    }
    ExpectSamePicture(FromPng(staged.root().host("Windows/Temp/xfer/page1.png"), c.mode),
                      Expected(kWidth, kHeight, c.mode));
  }
}

}  // namespace

namespace {

// ---- the TWAIN call sequences of a batch ----------------------------------------------------

// One call of a sequence, or the staging before it, with what it must answer.
struct Call {
  enum Kind {
    kGlass,        // a grey glass page of the pattern enabled (arg: a shade for a flat page, else -1)
    kFeeder,       // a grey stack of arg sides enabled
    kNative,       // a native transfer: arg the side it brings, -1 the glass pattern, -2 any page
    kMemory,       // the page by memory transfers of 0xFFFF bytes: arg as for kNative
    kBlock,        // one memory block of arg bytes
    kEndXfer,      // arg the count
    kReset,        // MSG_RESET of the pending transfers
    kDisable,
    kEnable,       // MSG_ENABLEDS without a window, the page staged before
    kDeskew,       // automatic deskew (the page scanned before MSG_XFERREADY) on (1) or off (0)
    kMutexTaken,   // the source's mutex name held by another kind of object (1) or free (0)
    kCancelPass,   // the user cancels the arg-th scan pass from now halfway (0: none)
    kXferCount,    // CAP_XFERCOUNT set to arg
    kXferCountOp,  // CAP_XFERCOUNT by message arg: MSG_RESET, or MSG_GETCURRENT and its answer set back
  } kind;
  int arg = -1;
  Codes want = {TWRC_SUCCESS, TWCC_SUCCESS};
};

struct Sequence {
  const char* name;
  twaintest::Source source;
  std::vector<Call> calls;
};

void StageFlatGlass(int shade) {
  twaintest::WriteMachineFile(u"C:\\glass.png",
                              twaintest::PictureFile(true, kWidth, kHeight, 1,
                                                     std::vector<BYTE>(static_cast<size_t>(kWidth) * kHeight,
                                                                       static_cast<BYTE>(shade))));
  simscanner::StageGlass(u"C:\\glass.png", kDpi);
}

// The picture a transfer should bring: the glass pattern (-1), a flat shade (glass staged flat),
// or a side of the stack.
Picture Wanted(int side, int flatShade) {
  Picture want = Expected(kWidth, kHeight, 1);
  if (side >= 0)
    want.rows[0] = static_cast<BYTE>(side);
  else if (flatShade >= 0)
    std::fill(want.rows.begin(), want.rows.end(), static_cast<BYTE>(flatShade));
  return want;
}

void RunSequence(const Sequence& sequence) {
  SCOPED_TRACE(sequence.name);
  Batch b(sequence.source);
  auto deskew = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessSetAutoRotate");
  HANDLE taken = nullptr;
  int flat = -1;
  for (size_t i = 0; i < sequence.calls.size(); ++i) {
    const Call& c = sequence.calls[i];
    SCOPED_TRACE("call " + std::to_string(i));
    Picture got;
    switch (c.kind) {
      case Call::kGlass:
        flat = c.arg;
        if (flat >= 0)
          StageFlatGlass(flat);
        else
          StageGlass(1);
        b.Set(1);
        EXPECT_EQ(twaintest::SetOne16(b.app, CAP_FEEDERENABLED, TWTY_BOOL, FALSE).first, TWRC_SUCCESS);
        b.Letter();
        ASSERT_TRUE(b.Enable());
        break;
      case Call::kFeeder: ASSERT_TRUE(b.EnableFeeder(c.arg)); break;
      case Call::kNative:
      case Call::kMemory: {
        const Codes codes = c.kind == Call::kNative ? b.Native(&got) : b.Memory(&got, kWidth, kHeight, 1, 0xFFFF);
        EXPECT_EQ(codes, c.want);
        if (codes.rc == TWRC_XFERDONE && c.arg != -2) ExpectSamePicture(got, Wanted(c.arg, flat));
        break;
      }
      case Call::kBlock: {
        std::vector<BYTE> buffer(static_cast<size_t>(c.arg));
        TW_IMAGEMEMXFER x = {};
        x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        x.Memory.Length = static_cast<TW_UINT32>(c.arg);
        TwStore(reinterpret_cast<BYTE*>(&x.Memory) + offsetof(TW_MEMORY, TheMem), static_cast<TW_MEMREF>(buffer.data()));
        EXPECT_EQ(b.app.Try(DAT_IMAGEMEMXFER, MSG_GET, &x, DG_IMAGE), c.want);
        break;
      }
      case Call::kEndXfer: {
        TW_UINT16 count = 0xFFFF;
        EXPECT_EQ(b.EndXfer(&count), c.want);
        if (c.want.rc == TWRC_SUCCESS) {
          EXPECT_EQ(count, c.arg);
        }
        break;
      }
      case Call::kReset: {
        TW_PENDINGXFERS pending = {0xFFFF, 0};
        EXPECT_EQ(b.app.Try(DAT_PENDINGXFERS, MSG_RESET, &pending), c.want);
        break;
      }
      case Call::kDisable: EXPECT_EQ(b.app.Disable(), c.want.rc); break;
      case Call::kEnable: {
        const Codes codes = {b.app.Enable(false), 0};
        EXPECT_EQ((Codes{codes.rc, codes.rc == TWRC_FAILURE ? b.app.Status() : TW_UINT16(TWCC_SUCCESS)}), c.want);
        break;
      }
      case Call::kDeskew:
        ASSERT_TRUE(deskew);
        deskew(c.arg);
        break;
      case Call::kCancelPass: {
        auto progress = b.app.SourceExport<void(WINAPI*)(int*)>("HeadlessProgress");
        auto cancelIn = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessCancelInPass");
        ASSERT_TRUE(progress && cancelIn);
        int shown[2] = {};
        progress(shown);
        cancelIn(c.arg ? shown[0] + c.arg : 0);
        break;
      }
      case Call::kXferCount: {
        const auto codes = twaintest::SetOne16(b.app, CAP_XFERCOUNT, TWTY_INT16, static_cast<TW_UINT16>(c.arg));
        EXPECT_EQ((Codes{codes.first, codes.second}), c.want);
        break;
      }
      case Call::kXferCountOp: {
        // As a wrapper keeps an application's settings: the value read is the value set back.
        TW_CAPABILITY cap = {CAP_XFERCOUNT, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
        ASSERT_EQ(b.app.Ds(DAT_CAPABILITY, static_cast<TW_UINT16>(c.arg), &cap), TWRC_SUCCESS);
        const auto container = [&cap] {
          return TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer));
        };
        if (c.arg == MSG_GETCURRENT) {
          EXPECT_EQ(b.app.Try(DAT_CAPABILITY, MSG_SET, &cap), c.want);
        }
        GlobalFree(container());
        break;
      }
      case Call::kMutexTaken:
        if (c.arg) {
          taken = CreateEventW(nullptr, TRUE, FALSE, twaintest::kMutexName);
          ASSERT_NE(taken, nullptr);
        } else {
          CloseHandle(taken);
          taken = nullptr;
        }
        break;
    }
    b.app.Events();
  }
  if (taken) CloseHandle(taken);
  if (deskew) deskew(0);
  EXPECT_EQ(b.Errors(), std::vector<UINT>{});
}

constexpr Codes kSeqError = {TWRC_FAILURE, TWCC_SEQERROR};

TEST(TwainSequences, EachCallOfABatchInItsStateOnly) {
  using C = Call;
  const auto headless = twaintest::Source::kHeadless;
  const std::vector<Sequence> sequences = {
      // A block asked after the one that ended the page waits for MSG_ENDXFER: no second sheet is
      // lost to a scan pass of its own.
      {"a memory block after the last one", headless,
       {{C::kFeeder, 3}, {C::kMemory, 0, kDone}, {C::kBlock, 0xFFFF, kSeqError}, {C::kEndXfer, 1},
        {C::kNative, 1, kDone}, {C::kEndXfer, 1}, {C::kMemory, 2, kDone}, {C::kBlock, 0xFFFF, kSeqError},
        {C::kEndXfer, 0}}},
      {"a memory block after a native transfer", headless,
       {{C::kGlass}, {C::kNative, -1, kDone}, {C::kBlock, 0xFFFF, kSeqError}, {C::kEndXfer, 0}}},
      // MSG_ENDXFER outside states 6 and 7 changes nothing: the source still enables and scans.
      {"MSG_ENDXFER in states 4 and 5", headless,
       {{C::kEndXfer, 0, kSeqError}, {C::kGlass}, {C::kReset}, {C::kEndXfer, 0, kSeqError}, {C::kDisable},
        {C::kEndXfer, 0, kSeqError}, {C::kEnable}, {C::kNative, -1, kDone}, {C::kEndXfer, 0}}},
      // A page scanned before MSG_XFERREADY and never transferred is not the next batch's page.
      {"a page scanned ahead, then disabled", headless,
       {{C::kDeskew, 1}, {C::kGlass, 40}, {C::kDisable}, {C::kDeskew, 0}, {C::kGlass}, {C::kNative, -1, kDone},
        {C::kEndXfer, 0}}},
      {"a page scanned ahead, then reset", headless,
       {{C::kDeskew, 1}, {C::kGlass, 40}, {C::kReset}, {C::kDisable}, {C::kDeskew, 0}, {C::kGlass},
        {C::kNative, -1, kDone}, {C::kEndXfer, 0}}},
      // A feeder batch left in the middle: the next batch starts the scanner again.
      {"a feeder batch disabled after its first page", twaintest::Source::kInstalled,
       {{C::kFeeder, 3}, {C::kNative, 0, kDone}, {C::kEndXfer, 1}, {C::kDisable}, {C::kGlass},
        {C::kNative, -1, kDone}, {C::kEndXfer, 0}}},
      // A page discarded unseen is dropped: each later transfer brings its own sheet.
      {"feeder pages discarded in state 6", headless,
       {{C::kFeeder, 3}, {C::kEndXfer, 1}, {C::kNative, 1, kDone}, {C::kEndXfer, 1}, {C::kEndXfer, 0}}},
      // A cancelled transfer waits in state 7 for MSG_ENDXFER, which ends the batch; no block
      // follows the cancel, and a new batch scans.
      {"a cancelled transfer, then MSG_ENDXFER", headless,
       {{C::kFeeder, 3}, {C::kCancelPass, 1}, {C::kMemory, -2, kCancel}, {C::kBlock, 0xFFFF, kSeqError},
        {C::kEndXfer, 0}, {C::kEndXfer, 0, kSeqError}, {C::kCancelPass, 0}, {C::kDisable}, {C::kGlass},
        {C::kNative, -1, kDone}, {C::kEndXfer, 0}}},
      // An application's count of images ends the batch after that many, whatever the feeder
      // holds, in this batch and the next; -1 takes every sheet again.
      {"a count of 1 from a loaded feeder", headless,
       {{C::kXferCount, 1}, {C::kFeeder, 3}, {C::kNative, 0, kDone}, {C::kEndXfer, 0}, {C::kReset, -1, kSeqError},
        {C::kDisable}, {C::kFeeder, 3}, {C::kMemory, 0, kDone}, {C::kEndXfer, 0}, {C::kXferCount, -1},
        {C::kDisable}, {C::kFeeder, 3}, {C::kNative, 0, kDone}, {C::kEndXfer, 1}, {C::kNative, 1, kDone},
        {C::kEndXfer, 1}, {C::kNative, 2, kDone}, {C::kEndXfer, 0}}},
      // What an application read it sets back: the default asks for every sheet, before a count
      // was set and once MSG_RESET brought the default back.
      {"the count read and set back", headless,
       {{C::kXferCountOp, MSG_GETCURRENT}, {C::kFeeder, 3}, {C::kNative, 0, kDone}, {C::kEndXfer, 1},
        {C::kNative, 1, kDone}, {C::kEndXfer, 1}, {C::kNative, 2, kDone}, {C::kEndXfer, 0}}},
      {"a count of 1 reset, read and set back", headless,
       {{C::kXferCount, 1}, {C::kXferCountOp, MSG_RESET}, {C::kXferCountOp, MSG_GETCURRENT}, {C::kFeeder, 3},
        {C::kNative, 0, kDone}, {C::kEndXfer, 1}, {C::kMemory, 1, kDone}, {C::kEndXfer, 1}, {C::kNative, 2, kDone},
        {C::kEndXfer, 0}}},
      {"a count of 2 from three sheets", twaintest::Source::kInstalled,
       {{C::kXferCount, 2}, {C::kFeeder, 3}, {C::kNative, 0, kDone}, {C::kEndXfer, 1}, {C::kMemory, 1, kDone},
        {C::kEndXfer, 0}, {C::kReset, -1, kSeqError}, {C::kDisable}, {C::kGlass}, {C::kNative, -1, kDone},
        {C::kEndXfer, 0}}},
      // The mutex's name taken by another kind of object guards nothing: no enable.
      {"the mutex cannot be made", headless,
       {{C::kMutexTaken, 1}, {C::kEnable, -1, {TWRC_FAILURE, TWCC_BUMMER}}, {C::kMutexTaken, 0}, {C::kGlass},
        {C::kNative, -1, kDone}, {C::kEndXfer, 0}}},
  };
  for (const Sequence& s : sequences) RunSequence(s);
}

// A value an application sets by enumeration is the one the scan takes; an enumeration whose
// current index lies outside it is refused.
TEST(TwainSequences, ValuesSetByEnumerationAreTheScansValues) {
  Batch b;
  const auto enumeration = [](TW_UINT16 type, const std::vector<TW_UINT32>& items, TW_UINT32 current) {
    const size_t size = type == TWTY_FIX32 ? 4 : 2;
    std::vector<BYTE> en(offsetof(TW_ENUMERATION, ItemList) + items.size() * size);
    TwStore<TW_UINT16>(en.data(), type);
    TwStore<TW_UINT32>(en.data() + offsetof(TW_ENUMERATION, NumItems), static_cast<TW_UINT32>(items.size()));
    TwStore<TW_UINT32>(en.data() + offsetof(TW_ENUMERATION, CurrentIndex), current);
    for (size_t i = 0; i < items.size(); ++i) {
      BYTE* at = en.data() + offsetof(TW_ENUMERATION, ItemList) + i * size;
      if (size == 4)
        TwStore(at, twaintest::Fix(static_cast<float>(items[i])));
      else
        TwStore<TW_UINT16>(at, static_cast<TW_UINT16>(items[i]));
    }
    return en;
  };
  const std::pair<TW_UINT16, TW_UINT16> ok = {TWRC_SUCCESS, TWCC_SUCCESS};
  EXPECT_EQ(twaintest::SetRaw(b.app, ICAP_XRESOLUTION, TWON_ENUMERATION, enumeration(TWTY_FIX32, {150, 300}, 1)), ok);
  EXPECT_EQ(twaintest::SetRaw(b.app, ICAP_YRESOLUTION, TWON_ENUMERATION, enumeration(TWTY_FIX32, {300}, 0)), ok);
  EXPECT_EQ(twaintest::SetRaw(b.app, ICAP_PIXELTYPE, TWON_ENUMERATION, enumeration(TWTY_UINT16, {TWPT_GRAY}, 0)), ok);
  EXPECT_EQ(twaintest::SetRaw(b.app, ICAP_PIXELTYPE, TWON_ENUMERATION, enumeration(TWTY_UINT16, {TWPT_BW}, 1)),
            (std::pair<TW_UINT16, TW_UINT16>{TWRC_FAILURE, TWCC_BADVALUE}));
  b.Frame(1.0f, 1.0f);
  StageGlass(1);
  ASSERT_TRUE(b.Enable());
  const TW_IMAGEINFO info = b.Info();
  EXPECT_EQ(info.XResolution.Whole, 300);
  EXPECT_EQ(info.PixelType, TWPT_GRAY);
  const std::vector<int> asked = twaintest::RecordedParameterValues();
  EXPECT_EQ(asked[0], 300);
  EXPECT_EQ(asked[1], 300);
  EXPECT_EQ(asked[2], 1);
}

// A memory transfer left in the middle of a row: the next batch, whose rows are longer, starts
// at its own first byte.
TEST(TwainTransfers, ATransferLeftInARowLeavesNothingToTheNextBatch) {
  Batch b;
  auto deskew = b.app.SourceExport<void(WINAPI*)(int)>("HeadlessSetAutoRotate");
  ASSERT_TRUE(deskew);
  deskew(1);
  StageFlatGlass(40);
  b.Set(1);
  b.Frame(1.0f, 0.5f);  // 150 x 75 pixels
  ASSERT_TRUE(b.Enable());
  std::vector<BYTE> buffer(100);
  TW_IMAGEMEMXFER x = {};
  x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
  x.Memory.Length = 100;
  TwStore(reinterpret_cast<BYTE*>(&x.Memory) + offsetof(TW_MEMORY, TheMem), static_cast<TW_MEMREF>(buffer.data()));
  ASSERT_EQ(b.app.Try(DAT_IMAGEMEMXFER, MSG_GET, &x, DG_IMAGE), kOk);
  TW_PENDINGXFERS pending = {};
  EXPECT_EQ(b.app.Try(DAT_PENDINGXFERS, MSG_RESET, &pending), kOk);
  EXPECT_EQ(b.app.Disable(), TWRC_SUCCESS);
  b.app.Events();
  StageFlatGlass(90);
  b.Frame(2.0f, 0.5f);  // rows of 300 bytes
  ASSERT_TRUE(b.Enable());
  Picture got;
  ASSERT_EQ(b.Memory(&got, 300, 75, 1, 100), kDone);
  EXPECT_EQ(got.rows, std::vector<BYTE>(300 * 75, 90));
  deskew(0);
}

}  // namespace

namespace {

// The end of each transfer brings the window to the front, and for Photoshop CS2 on top; the
// host TWAINCLIENTU.EXE gets success and an empty block for a memory transfer out of sequence,
// the condition set all the same.
TEST(TwainTransfers, TheHostsRulesOfTheTransfersEnd) {
  struct Case {
    const char16_t* host;
    int topMost;
    Codes outOfSequence;
  } const cases[] = {
      {u"C:\\Program Files\\Other\\scanhost.exe", 0, {TWRC_FAILURE, TWCC_SEQERROR}},
      {u"C:\\Program Files\\Adobe\\Photoshop CS2\\Photoshop.exe", 1, {TWRC_FAILURE, TWCC_SEQERROR}},
      {u"C:\\Program Files\\Client\\TwainClientU.exe", 0, {TWRC_SUCCESS, TWCC_SEQERROR}},
  };
  for (const Case& c : cases) {
    twaintest::HostProgram host(c.host);
    Batch b;
    auto steps = b.app.SourceExport<void(WINAPI*)(int*)>("HeadlessTakeWindowSteps");
    ASSERT_TRUE(steps);
    int taken[2] = {};
    steps(taken);
    ASSERT_TRUE(b.EnableGlass(1));
    Picture got;
    ASSERT_EQ(b.Memory(&got, kWidth, kHeight, 1, 0xFFFF), kDone);
    std::vector<BYTE> buffer(64);
    TW_IMAGEMEMXFER x = {};
    x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    x.Memory.Length = 64;
    x.Rows = x.BytesWritten = 77;
    TwStore(reinterpret_cast<BYTE*>(&x.Memory) + offsetof(TW_MEMORY, TheMem), static_cast<TW_MEMREF>(buffer.data()));
    // The condition is read with DAT_STATUS whatever the code: the success is no exception.
    const TW_UINT16 rc = b.app.Ds(DAT_IMAGEMEMXFER, MSG_GET, &x, DG_IMAGE);
    EXPECT_EQ((Codes{rc, b.app.Status()}), c.outOfSequence);
    if (c.outOfSequence.rc == TWRC_SUCCESS) {
      const TW_UINT32 rows = x.Rows, written = x.BytesWritten;
      EXPECT_EQ(rows, 0u);
      EXPECT_EQ(written, 0u);
    }
    TW_UINT16 count = 0xFFFF;
    EXPECT_EQ(b.EndXfer(&count), kOk);
    steps(taken);
    EXPECT_EQ(taken[0], 1);
    EXPECT_EQ(taken[1], c.topMost);
  }
}

}  // namespace
