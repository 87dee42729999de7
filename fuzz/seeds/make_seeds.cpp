// Writes the fuzzers' seed inputs: make_seeds <corpus folder> <pending folder>. Each harness gets
// a few sound inputs made the way the system makes them (job records, page records, job streams
// that render wrote, a hive the registry wrote, a link and a settings file their writers wrote,
// resources, bitmaps and icons laid out as the formats document them) and the reproducers of
// known faults; a reproducer
// goes to the pending folder until its fault is mended, then into the corpus.
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <jobinfo.h>
#include <metapage.h>
#include <pagerecord/pagebuilder.h>
#include <privateprofile.h>
#include <winplat/modules.h>
#include <winplat/registry.h>
#include <xpsdevmode.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/fuzz_support.h"
#include "../support/render_side.h"
#include "devmode.h"
#include "scansettings.h"
#include "settingsstore.h"

namespace {

using Bytes = std::vector<BYTE>;
namespace fs = std::filesystem;

std::string g_corpus, g_pending;

void Write(bool pending, const std::string& harness, const std::string& name, const Bytes& bytes) {
  const fs::path dir = fs::path(pending ? g_pending : g_corpus) / harness;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <class T>
void Append(Bytes& b, const T& v) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&v);
  b.insert(b.end(), p, p + sizeof v);
}
void AppendBytes(Bytes& b, const void* p, size_t n) {
  b.insert(b.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A packet of the intake harness: its length, then its bytes.
void Packet(Bytes& b, const void* p, size_t n) {
  Append(b, static_cast<uint32_t>(n));
  AppendBytes(b, p, n);
}

pagerecord::PageBuilder Builder(unsigned bands, WORD width, WORD height, WORD depthCode = 1) {
  return pagerecord::MakeA4Builder(bands, width, height, depthCode);
}

BandCommand Rect(BYTE y, BYTE lines, WORD x, WORD width) {
  struct McmdRectangle r{};
  r.bOp = MCMD_OP_RECTANGLE;
  r.bY = y;
  r.bLinesMinus1 = static_cast<BYTE>(lines - 1);
  r.wX = x;
  r.wWidth = width;
  return ToBandCommand(r);
}

BandCommand Color(DWORD value, BYTE rop3 = 0xF0) {
  struct McmdColorRop c{};
  c.bOp = MCMD_OP_COLOR_ROP;
  c.bRop3 = rop3;
  c.dwColor = value;
  return ToBandCommand(c);
}

Bytes BlankPage() { return Builder(2, 1000, 300).Build(); }

// Rectangles in a colour and in a small pattern, and a run of points.
Bytes DrawnPage() {
  pagerecord::PageBuilder b = Builder(2, 1000, 300);
  PatternEntry head{};
  head.dwColorA = 0x00FF0000;
  head.dwColorB = 0x000000FF;
  head.wWidth = 3;
  head.wRows = 3;
  head.wRowBytes = 1;
  head.bFormat = 1;
  const DWORD pattern = b.AddPattern(head, {0xA0, 0x40, 0xE0});
  b.AddCommand(0, Color(0x000000FF));
  b.AddCommand(0, Rect(10, 20, 100, 300));
  b.AddCommand(0, Color(MakePatternReference(2, pattern), 0xF0));
  b.AddCommand(0, Rect(40, 100, 50, 500));
  b.AddCommand(1, Rect(0, 20, 0, 999));
  b.AddPointRun(1, {{5, 260}, {6, 261}, {900, 299}});
  return b.Build();
}

// A pattern of 4096 x 2048 dots (1 MB of bits) that every band of a 16-band page paints with.
Bytes LargePatternPage() {
  pagerecord::PageBuilder b = Builder(16, 1024, 4096);
  PatternEntry head{};
  head.dwColorA = 0x00000000;
  head.dwColorB = 0x00FFFFFF;
  head.wWidth = 4096;
  head.wRows = 2048;
  head.wRowBytes = 512;
  head.bFormat = 1;
  const DWORD pattern = b.AddPattern(head, Bytes(512u * 2048u, 0xA5));
  b.AddCommand(0, Color(MakePatternReference(2, pattern), 0xF0));
  for (unsigned band = 0; band < 16; ++band) b.AddCommand(band, Rect(0, 255, 0, 1000));
  return b.Build();
}

// The render_page harness's input: four control bytes, then the page record.
Bytes PageInput(BYTE c0, BYTE c1, BYTE c2, BYTE c3, const Bytes& page) {
  Bytes b{c0, c1, c2, c3};
  b.insert(b.end(), page.begin(), page.end());
  return b;
}

Bytes Job(BYTE bitMode = 1) {
  JobInfoPacket job = fuzzsupport::PlainJobPacket();
  job.block.CMSSettings.CMSBitMode = bitMode;
  Bytes b;
  Append(b, job);
  return b;
}

void RenderIntakeSeeds() {
  const Bytes job = Job(), page = BlankPage();
  Bytes b;
  Packet(b, job.data(), job.size());
  Packet(b, page.data(), page.size());
  Packet(b, "GDIJ", 4);
  Write(false, "render_intake", "job-page-end", b);

  b.clear();
  const Bytes drawn = DrawnPage();
  Packet(b, job.data(), job.size());
  Packet(b, drawn.data(), META_PAGE_HEADER_SIZE);
  Packet(b, drawn.data() + META_PAGE_HEADER_SIZE, 100);
  Packet(b, drawn.data() + META_PAGE_HEADER_SIZE + 100, drawn.size() - META_PAGE_HEADER_SIZE - 100);
  Packet(b, "GDIJ", 4);
  Write(false, "render_intake", "job-streamed-page-end", b);

  b.clear();
  Packet(b, page.data(), page.size());
  Packet(b, job.data(), 100);
  Packet(b, page.data(), page.size());
  Write(false, "render_intake", "pages-without-job", b);

  // A streamed page before any job record, with a piece in its middle that begins with the job
  // packet's tag (it is taken, as a piece of the page); the page and the whole page after it must
  // leave the ring empty.
  b.clear();
  {
    pagerecord::PageBuilder font = Builder(2, 1000, 300);
    font.AddRectangle(0, 10, 20, 100, 300);
    Bytes bytes(600, 0x5A);
    std::memcpy(bytes.data() + 200, "GDIC", 4);
    const DWORD at = font.AddFontData(bytes.data(), bytes.size());
    const Bytes tagged = font.Build();
    const GDIMETAPAGEHEAD* head = reinterpret_cast<const GDIMETAPAGEHEAD*>(tagged.data());
    const size_t cut = META_PAGE_HEADER_SIZE + head->dwStreamOffset[META_STREAM_FONT] + at + 200;
    Packet(b, tagged.data(), META_PAGE_HEADER_SIZE);
    Packet(b, tagged.data() + META_PAGE_HEADER_SIZE, cut - META_PAGE_HEADER_SIZE);
    Packet(b, tagged.data() + cut, 100);
    Packet(b, tagged.data() + cut + 100, tagged.size() - cut - 100);
    Packet(b, tagged.data(), tagged.size());
    Packet(b, "GDIJ", 4);
  }
  Write(false, "render_intake", "piece-with-job-tag-before-any-job", b);

  // A job record with a dot-depth mode outside 0..3 is refused; the page after it must leave the
  // ring empty.
  b.clear();
  const Bytes badJob = Job(4);
  Packet(b, badJob.data(), badJob.size());
  Packet(b, page.data(), page.size());
  Packet(b, "GDIJ", 4);
  Write(true, "render_intake", "refused-depth-job-then-page", b);

  // An 8-byte page packet whose size word announces nearly 4 GiB.
  b.clear();
  Packet(b, job.data(), job.size());
  const BYTE huge[8] = {'P', 'A', 'G', 'E', 0x00, 0xFE, 0xFF, 0xFF};
  Packet(b, huge, sizeof huge);
  Write(true, "render_intake", "page-header-announcing-4gib", b);
}

void RenderPageSeeds() {
  Write(false, "render_page", "blank-page", PageInput(0, 0, 0, 0, BlankPage()));
  Write(false, "render_page", "drawn-page-streamed", PageInput(0, 0x04 | 0x08, 0, 3, DrawnPage()));
  Write(false, "render_page", "drawn-page-duplex-two-pages", PageInput(0x10, 0x08, 1, 0, DrawnPage()));
  Write(false, "render_page", "drawn-page-grey-2bit", PageInput(0x80, 0x01, 0, 0, DrawnPage()));
  // Poster of 4 tiles, turned by 180 degrees, one bit a dot.
  Write(false, "render_page", "poster-4-turned", PageInput(0x02 | 0x08, 0, 0, 0, Builder(28, 4961, 7016, 2).Build()));
  // A turned 4 x 4 poster of a tall page whose tiles need more ring slots than the ring has.
  Write(true, "render_page", "poster-16-turned-tall-page", PageInput(0x04 | 0x08, 0, 0, 0, Builder(157, 256, 40000).Build()));
  // A two-sided poster of 9 tiles: the blank back side after the last tile must match a tile.
  Write(true, "render_page", "poster-9-two-sided-blank-back", PageInput(0x03 | 0x10, 0, 0, 0, Builder(28, 4961, 7016, 2).Build()));
  // Eight bits a dot (mode 3): what render writes must decode.
  Write(true, "render_page", "eight-bit-dots", PageInput(0, 0x03, 0, 0, DrawnPage()));
  // A page whose pattern expands to 512 MB, painted in every band.
  Write(true, "render_page", "large-pattern-every-band", PageInput(0, 0, 0, 0, LargePatternPage()));
}

void RenderSettingsSeeds() {
  Write(false, "render_settings", "empty", {});
  Write(false, "render_settings", "row-delta-band-128", Text("[RENDER_DEBUG]\r\nCompressMode=1\r\nBandHeight = 128\r\n"));
  Write(false, "render_settings", "every-section",
        Text("; settings\n[JOBCONFIGURATION]\nDUPLEX=1\nHWCOLLATE=1\n[CMS_DEBUG]\nPrintBlackByKOnly=0\n"
             "[render_debug]\nCompressMode=0\nTonerLimit_Text=300\nTonerLimit_Graph=\"399\"\nRGBPath=\"C:\\x\\\"\n"
             "DBGLEVEL=\nOpenMultiThread=0\nKEEPCOMPATIBLE=0\n"));
}

// Streams that render writes, for the reader; and their band planes, for the decoders.
void JobStreamSeeds() {
  const std::string settings = fuzzsupport::Root().host("Windows/System32/spool/drivers/x64/3/RC8800CFG.ini");
  fs::create_directories(fs::path(settings).parent_path());
  const struct {
    const char* name;
    const char* settings;
    BYTE bitMode;
  } kinds[] = {{"jbig", "", 1}, {"row-delta", "[RENDER_DEBUG]\nCompressMode=1\n", 1},                {"jbig-1bit", "", 0}, {"row-delta-4bit", "[RENDER_DEBUG]\nCompressMode=1\n", 2}};
  const Bytes page = DrawnPage();
  for (const auto& k : kinds) {
    fuzzsupport::WriteHostFile(settings, reinterpret_cast<const uint8_t*>(k.settings), std::strlen(k.settings));
    fuzzsupport::RenderSide render;
    const Bytes job = Job(k.bitMode);
    render.Send(job.data(), job.size());
    render.Drain();
    render.SendUntilTaken(page.data(), page.size(), 4);
    render.End();
    const Bytes& stream = render.stream();
    Write(false, "jobstream_reader", std::string("drawn-page-") + k.name, stream);

    jobstream::Job parsed;
    std::string error;
    if (!jobstream::ParseJob(stream, &parsed, &error) || parsed.pages.empty()) {
      std::fprintf(stderr, "make_seeds: the %s stream does not read back: %s\n", k.name, error.c_str());
      continue;
    }
    // The plane with the most coded bytes.
    const jobstream::Page& p = parsed.pages[0];
    const jobstream::Band* best = &p.bands[0];
    const jobstream::Plane* bestPlane = &best->planes[0];
    for (const jobstream::Band& band : p.bands)
      for (const jobstream::Plane& plane : band.planes)
        if (plane.bytes > bestPlane->bytes) {
          best = &band;
          bestPlane = &plane;
        }
    const jobstream::Band& band = *best;
    const jobstream::Plane& plane = *bestPlane;
    const BYTE which = std::strncmp(k.name, "jbig", 4) == 0 ? 0 : 1;
    const uint16_t across = static_cast<uint16_t>(which == 0 ? band.width : jobstream::PlaneRowBytes(p, band));
    const uint16_t rows = static_cast<uint16_t>(jobstream::BandRows(p, band));
    Bytes b{which};
    Append(b, across);
    Append(b, rows);
    AppendBytes(b, stream.data() + plane.data_offset, plane.bytes);
    Write(false, "band_decoders", std::string("band-") + k.name, b);
  }
  std::remove(settings.c_str());
  // A word-coder band: two rows of 8 bytes, each a literal run (the decoder's format by hand is
  // not needed here; the fuzzer grows it from the other seeds).
  Write(false, "band_decoders", "word-coder-empty", Bytes{2, 8, 0, 2, 0});
}

void ProfileSeeds() {
  Write(false, "profile_ini", "plain", Text(std::string("\x0f\x40\x00\x10\x00", 5) +
                                           "[Section]\r\nkey=value\r\nnum = 42\r\nquoted=\"a b\"\r\n; comment\r\n"
                                           "bare line\r\n[Other]\nstruct=0102030406\nx=\n"));
  Bytes wide{0x01, 0x03, 0x00, 0x05, 0x00, 0xFF, 0xFE};
  for (char16_t c : std::u16string(u"[W]\r\nk=v\r\n[\u00e9t\u00e9]\r\nn=-12\r\n")) Append(wide, c);
  Write(false, "profile_ini", "utf16le-bom", wide);
  Write(false, "profile_ini", "no-section-lone-cr", Text(std::string("\x02\x00\x00\x00\x00", 5) + "a=b\r[s]\rk=v\r"));
}

void RegistrySeeds() {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tavrel\\RC8800", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  const DWORD v = 7;
  RegSetValueExW(key, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  const WCHAR text[] = u"C:\\Windows";
  RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  const WCHAR multi[] = u"a\0bc\0";
  RegSetValueExW(key, u"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi);
  RegSetValueExW(key, nullptr, 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\x02\x03"), 3);
  RegCloseKey(key);
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\Empty", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegCloseKey(key);
  std::ifstream in(winplat::registry_hive_file(HKEY_LOCAL_MACHINE), std::ios::binary);
  const Bytes hive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (BYTE flags : {BYTE{0}, BYTE{3}}) {
    Bytes b{flags, 40, 0x00, 0x01};
    b.insert(b.end(), hive.begin(), hive.end());
    Write(false, "registry_hive", flags ? "hive-written-back" : "hive", b);
  }
}

// The devmode harness's input: flags, copy-out size, conversion size, the caller's record.
Bytes DevmodeInput(BYTE flags, uint16_t cbOut, uint16_t cbConvert, const Bytes& record) {
  Bytes b{flags};
  Append(b, cbOut);
  Append(b, cbConvert);
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

Bytes CallerRecord(WORD dmSize, WORD extra, DWORD fields) {
  Bytes r(size_t{dmSize} + extra, 0);
  DEVMODEW dm{};
  const WCHAR name[] = u"Tavrel RC8800 Series";
  std::memcpy(dm.dmDeviceName, name, sizeof name);
  dm.dmSpecVersion = 0x401;
  dm.dmDriverVersion = XPSDM_DRIVER_VERSION;
  dm.dmSize = dmSize;
  dm.dmDriverExtra = extra;
  dm.dmFields = fields;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 2;
  dm.dmDuplex = DMDUP_VERTICAL;
  dm.dmColor = DMCOLOR_COLOR;
  std::memcpy(r.data(), &dm, std::min<size_t>(sizeof dm, dmSize));
  if (extra >= sizeof(OEMDEV)) {
    const DWORD tag = OEMDEV_TAG;
    std::memcpy(r.data() + dmSize, &tag, sizeof tag);
  }
  return r;
}

void DevmodeSeeds() {
  const DWORD fields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX | DM_COLOR;
  Write(false, "devmode_merge", "full-record", DevmodeInput(0x02, 5608, 5608, CallerRecord(220, sizeof(OEMDEV), fields)));
  Write(false, "devmode_merge", "public-only-convert351", DevmodeInput(0x04, 220, 5608, CallerRecord(220, 0, fields)));
  Write(false, "devmode_merge", "old-size-driver-default", DevmodeInput(0x08, 4000, 6000, CallerRecord(156, 0, fields)));

  // A caller's record with a 16 KB private part merged into a working record without a driver
  // version, then copied out against it into 16,604 bytes.
  Bytes r = CallerRecord(220, 0x4000, DM_ORIENTATION);
  std::memset(r.data(), 0, 64);
  std::memcpy(r.data(), u"X", 4);
  Write(true, "devmode_merge", "driver-extra-16k-copied-out", DevmodeInput(0x03, 16604, 0, r));

  // An odd dmSize puts the tagged private part at an odd address; duplex 4 makes the merge read it.
  r = CallerRecord(221, sizeof(OEMDEV), DM_DUPLEX);
  DEVMODEW dm;
  std::memcpy(&dm, r.data(), sizeof dm);
  dm.dmDuplex = 4;
  std::memcpy(r.data(), &dm, sizeof dm);
  Write(true, "devmode_merge", "odd-size-tagged-private-part-duplex-4", DevmodeInput(0x00, 5609, 0, r));
}

void EscapeSeeds() {
  auto escape = [](ULONG code, uint16_t cjIn, uint16_t cjOut, BYTE flags, const Bytes& in) {
    Bytes b;
    Append(b, static_cast<uint32_t>(code));
    Append(b, cjIn);
    Append(b, cjOut);
    b.push_back(flags);
    b.insert(b.end(), in.begin(), in.end());
    return b;
  };
  Write(false, "driver_escape", "query-support", escape(8, 4, 0, 0, {8, 0, 0, 0}));
  Write(false, "driver_escape", "query-support-short-input", escape(8, 1, 0, 0, {8}));
  Write(false, "driver_escape", "private-code-null-buffers", escape(0x1000, 64, 64, 3, {}));
  Write(false, "driver_escape", "large-sizes-without-device", escape(0x7FFFFFFF, 0xFFFF, 0xFFFF, 4, {}));
}

// ---- resources, bitmaps and icons -----------------------------------------------------------

void Align4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}
void AppendWide(Bytes& b, const std::u16string& s, bool terminated = true) {
  for (char16_t c : s) Append(b, c);
  if (terminated) Append(b, char16_t{0});
}

// One entry of a compiled resource file: its header (sizes, type and name as ordinals, the
// language) and its data, padded to four bytes.
void ResEntry(Bytes& res, WORD type, WORD name, WORD lang, const Bytes& data) {
  Append(res, static_cast<DWORD>(data.size()));
  Append(res, DWORD{32});
  for (WORD w : {WORD{0xFFFF}, type, WORD{0xFFFF}, name}) Append(res, w);
  Append(res, DWORD{0});  // data version
  Append(res, WORD{0x1030});
  Append(res, lang);
  Append(res, DWORD{0});
  Append(res, DWORD{0});
  res.insert(res.end(), data.begin(), data.end());
  Align4(res);
}

// A resource file: the leading empty entry, then the entries.
Bytes ResFile() {
  Bytes res;
  Append(res, DWORD{0});
  Append(res, DWORD{32});
  for (WORD w : {WORD{0xFFFF}, WORD{0}, WORD{0xFFFF}, WORD{0}}) Append(res, w);
  res.resize(32, 0);
  return res;
}

// A 16 x 16 icon image of 32 bits with its mask (an RT_ICON resource, or an image of an .ico file).
Bytes IconImage(int size, WORD bpp) {
  Bytes b;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = size;
  h.biHeight = size * 2;
  h.biPlanes = 1;
  h.biBitCount = bpp;
  Append(b, h);
  if (bpp <= 8)
    for (int i = 0; i < (1 << bpp); ++i) Append(b, RGBQUAD{BYTE(i * 40), BYTE(i * 20), BYTE(255 - i * 10), 0});
  const size_t xorStride = (static_cast<size_t>(size) * bpp + 31) / 32 * 4;
  for (int y = 0; y < size; ++y)
    for (size_t x = 0; x < xorStride; ++x) b.push_back(static_cast<BYTE>(bpp == 32 && x % 4 == 3 ? 0xFF : x * 13 + y));
  const size_t maskStride = (static_cast<size_t>(size) + 31) / 32 * 4;
  for (int y = 0; y < size; ++y)
    for (size_t x = 0; x < maskStride; ++x) b.push_back(y < size / 4 ? 0xF0 : 0x00);
  return b;
}

// A packed bitmap of 8 x 8 at 8 bits with a 16-colour table.
Bytes PackedBitmap() {
  Bytes b;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 8;
  h.biHeight = 8;
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biClrUsed = 16;
  Append(b, h);
  for (int i = 0; i < 16; ++i) Append(b, RGBQUAD{BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 8), 0});
  for (int i = 0; i < 64; ++i) b.push_back(static_cast<BYTE>(i % 16));
  return b;
}

Bytes StringBlock(const std::vector<std::u16string>& strings) {
  Bytes b;
  for (size_t i = 0; i < 16; ++i) {
    const std::u16string s = i < strings.size() ? strings[i] : std::u16string();
    Append(b, static_cast<WORD>(s.size()));
    AppendWide(b, s, false);
  }
  return b;
}

// A DS_SETFONT dialog template of 200 x 100 units with a push button and an edit field.
Bytes DialogTemplate() {
  Bytes b;
  Append(b, DWORD{DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU});
  Append(b, DWORD{0});
  Append(b, WORD{2});
  for (short v : {short{0}, short{0}, short{200}, short{100}}) Append(b, v);
  Append(b, WORD{0});  // no menu
  Append(b, WORD{0});  // the dialog class
  AppendWide(b, u"Seed");
  Append(b, WORD{8});
  AppendWide(b, u"MS Shell Dlg");
  struct ItemSeed {
    DWORD style;
    short x, y, cx, cy;
    WORD id, cls;
    const char16_t* text;
  };
  const ItemSeed items[] = {{WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 70, 50, 14, IDOK, 0x80, u"OK"},
                            {WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 10, 10, 120, 12, 100, 0x81, u"text"}};
  for (const ItemSeed& item : items) {
    Align4(b);
    Append(b, item.style);
    Append(b, DWORD{0});
    for (short v : {item.x, item.y, item.cx, item.cy}) Append(b, v);
    Append(b, item.id);
    Append(b, WORD{0xFFFF});
    Append(b, item.cls);
    AppendWide(b, item.text);
    Append(b, WORD{0});  // no creation data
  }
  return b;
}

void ResourceSeeds() {
  const WORD english = 0x0409;
  Bytes res = ResFile();
  ResEntry(res, 6, 1, english, StringBlock({u"", u"Hello", u"", u"Printer \u00e9t\u00e9"}));
  ResEntry(res, 6, 2, english, StringBlock({u"Sixteen"}));
  ResEntry(res, 5, 101, english, DialogTemplate());
  const Bytes icon = IconImage(16, 32);
  ResEntry(res, 3, 1, english, icon);
  Bytes group;
  for (WORD w : {WORD{0}, WORD{1}, WORD{1}}) Append(group, w);
  group.insert(group.end(), {16, 16, 0, 0});
  Append(group, WORD{1});
  Append(group, WORD{32});
  Append(group, static_cast<DWORD>(icon.size()));
  Append(group, WORD{1});
  ResEntry(res, 14, 1, english, group);
  ResEntry(res, 2, 1, english, PackedBitmap());
  Bytes input{0x01};
  input.insert(input.end(), res.begin(), res.end());
  Write(false, "resource_module", "strings-dialog-icon-bitmap", input);
  input[0] = 0x16;  // 32-pixel icons of the default size; two-character string buffers
  Write(false, "resource_module", "default-size-short-buffers", input);
}

// A BMP file: its file header, then a packed bitmap whose bits start at bitsAt of it.
Bytes BmpFile(const Bytes& packed, size_t bitsAt) {
  Bytes b;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = static_cast<DWORD>(sizeof fh + packed.size());
  fh.bfOffBits = static_cast<DWORD>(sizeof fh + bitsAt);
  Append(b, fh);
  b.insert(b.end(), packed.begin(), packed.end());
  return b;
}

// A run-length coded bitmap of 8 x 4 dots with a 16-colour table, bottom-up.
Bytes RleBitmap(bool rle4, const Bytes& coded) {
  Bytes b;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 8;
  h.biHeight = 4;
  h.biPlanes = 1;
  h.biBitCount = rle4 ? 4 : 8;
  h.biCompression = rle4 ? BI_RLE4 : BI_RLE8;
  h.biSizeImage = static_cast<DWORD>(coded.size());
  h.biClrUsed = 16;
  Append(b, h);
  for (int i = 0; i < 16; ++i) Append(b, RGBQUAD{BYTE(i * 16), BYTE(i * 8), BYTE(255 - i * 16), 0});
  b.insert(b.end(), coded.begin(), coded.end());
  return b;
}

void BmpSeeds() {
  const size_t header = sizeof(BITMAPINFOHEADER) + 16 * 4;
  // Encoded runs, a literal run, an end of line, a delta, and the end of the bitmap.
  const Bytes rle8 = {4, 1, 4, 2, 0, 0, 0, 4, 3, 4, 5, 6, 0, 0, 8, 7, 0, 2, 2, 1, 2, 9, 0, 1};
  const Bytes rle4 = {8, 0x12, 0, 0, 0, 6, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 1, 1, 4, 0xAB, 0, 1};
  Write(false, "bmp_file", "rle8", Bytes{0} + BmpFile(RleBitmap(false, rle8), header));
  Write(false, "bmp_file", "rle4-sized-16", Bytes{2} + BmpFile(RleBitmap(true, rle4), header));
  Write(false, "bmp_file", "packed-8bit", Bytes{1} + PackedBitmap());
  Write(false, "bmp_file", "file-8bit-stretched", Bytes{4} + BmpFile(PackedBitmap(), sizeof(BITMAPINFOHEADER) + 16 * 4));
  // A core header (OS/2) of 1 bit a dot.
  Bytes core;
  Append(core, BITMAPCOREHEADER{sizeof(BITMAPCOREHEADER), 9, 2, 1, 1});
  for (BYTE c : {0, 0, 0, 255, 255, 255}) core.push_back(c);
  for (BYTE c : {0xAA, 0x80, 0, 0, 0x55, 0x00, 0, 0}) core.push_back(c);
  Write(false, "bmp_file", "core-1bit", Bytes{0} + BmpFile(core, sizeof(BITMAPCOREHEADER) + 6));
}

void IcoSeeds() {
  const Bytes small = IconImage(16, 32), large = IconImage(32, 4);
  Bytes file;
  for (WORD w : {WORD{0}, WORD{1}, WORD{2}}) Append(file, w);
  const DWORD first = 6 + 2 * 16;
  const struct {
    BYTE size;
    WORD bpp;
    const Bytes& image;
    DWORD at;
  } entries[] = {{16, 32, small, first}, {32, 4, large, first + static_cast<DWORD>(small.size())}};
  for (const auto& e : entries) {
    file.insert(file.end(), {e.size, e.size, BYTE(e.bpp == 4 ? 16 : 0), 0});
    Append(file, WORD{1});
    Append(file, e.bpp);
    Append(file, static_cast<DWORD>(e.image.size()));
    Append(file, e.at);
  }
  file.insert(file.end(), small.begin(), small.end());
  file.insert(file.end(), large.begin(), large.end());
  Write(false, "ico_file", "two-images", Bytes{0} + file);
  Write(false, "ico_file", "two-images-48-default", Bytes{3 | 4} + file);
  Write(false, "ico_file", "image-32bit", Bytes{8 | 1} + small);
  Write(false, "ico_file", "image-4bit-monochrome", Bytes{8 | 2 | 16} + large);
}

// ---- command lines, addresses, links ----------------------------------------------------------

// A literal with the NULs inside it.
template <size_t N>
std::u16string WithNuls(const char16_t (&s)[N]) {
  return std::u16string(s, N - 1);
}

Bytes Wide(const std::u16string& s) {
  Bytes b;
  AppendWide(b, s, false);
  return b;
}

void CommandLineSeeds() {
  Write(false, "command_line", "plain", Wide(u"prog.exe a b c"));
  Write(false, "command_line", "quoted-program-escapes",
        Wide(u"\"C:\\Program Files\\x.exe\" \"a b\" c\\\\\"d e\" f\\\\\\\"g \\\\h \"\""));
  Write(false, "command_line", "arguments-at-nuls", Wide(WithNuls(u"C:\\a b\\p.exe\0x y\0\0tail\\\0q\"u\\\"o")));
  Write(false, "command_line", "leading-space-tabs", Wide(u" \tfirst\t\"second\"\"third\" "));
}

void IpTextSeeds() {
  for (const char* text : {"192.168.0.1", "::1", "fe80::1:2", "::ffff:10.1.2.3", "1:2:3:4:5:6:7:8", "2001:db8::",
                           "255.255.255.255", "1.2.3.04"}) {
    std::string name = std::string("address-") + text;
    for (char& c : name)
      if (c == ':') c = '_';  // a file name every checkout can hold
    Write(false, "ip_text", name, Text(text));
  }
}

void ShellLinkSeeds() {
  Write(false, "shell_link", "write-every-string",
        Bytes{1 | 2 | (5 << 3)} + Wide(WithNuls(u"C:\\Program Files\\App\\app.exe\0\"VELORN VL7700\"\0C:\\Program "
                                       u"Files\\App\0Scan application\0C:\\icons\\app.ico")));
  Write(false, "shell_link", "write-target-only", Bytes{1} + Wide(u"C:\\Windows\\notepad.exe"));
  // What the writer made of every string, for the reader.
  IShellLinkW* link = nullptr;
  CoInitialize(nullptr);
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(u"C:\\Program Files\\App\\app.exe");
    link->SetArguments(u"-x \"a b\"");
    link->SetWorkingDirectory(u"C:\\Program Files\\App");
    link->SetDescription(u"Scan \u00e9");
    link->SetIconLocation(u"C:\\icons\\app.ico", 2);
    IPersistFile* file = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    CreateDirectoryW(u"C:\\seeds", nullptr);
    if (file && SUCCEEDED(file->Save(u"C:\\seeds\\link.lnk", FALSE))) {
      std::ifstream in(fuzzsupport::Root().host("seeds/link.lnk"), std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      Write(false, "shell_link", "read-saved-link", Bytes{0} + bytes);
    }
    if (file) file->Release();
    link->Release();
  }
  CoUninitialize();
}

// ---- the printer's replies, the settings file, window messages, the model file -----------------

// A reply of the printer: the header echoing the command, with the words at 4, 6, 8 and 10, then
// the payload; in the harness's form (read size, length, bytes).
void AclReply(Bytes& b, BYTE cmd1, BYTE cmd2, std::initializer_list<std::pair<int, WORD>> words,
              const std::string& payload = {}, BYTE chunk = 0) {
  Bytes r(16, 0);
  r[1] = 0xAC;
  r[2] = cmd1;
  r[3] = cmd2;
  for (auto [at, v] : words) {
    r[static_cast<size_t>(at)] = static_cast<BYTE>(v >> 8);
    r[static_cast<size_t>(at) + 1] = static_cast<BYTE>(v);
  }
  if (!payload.empty()) {
    r[6] = static_cast<BYTE>(payload.size() >> 8);
    r[7] = static_cast<BYTE>(payload.size());
  }
  r.insert(r.end(), payload.begin(), payload.end());
  b.push_back(chunk);
  Append(b, static_cast<uint16_t>(r.size()));
  b.insert(b.end(), r.begin(), r.end());
}

// Replies in the order the harness makes its requests, as a printer that knows them all answers.
void AclSeeds() {
  for (BYTE chunk : {BYTE{0}, BYTE{5}}) {
    Bytes b;
    AclReply(b, 0xFF, 0x21, {{4, 1}}, "EnableShut=1\rShuttime=8\rShutcondition=2\r", chunk);
    for (int oid = 0; oid < 3; ++oid) {
      AclReply(b, 0xFF, 0x21, {{4, 1}}, "8", chunk);
      AclReply(b, 0xFF, 0x20, {{4, 1}}, {}, chunk);
    }
    AclReply(b, 0xFF, 0x83, {{4, 1}, {6, 30}}, {}, chunk);
    AclReply(b, 0xFF, 0x83, {{4, 1}}, {}, chunk);
    AclReply(b, 0xFF, 0x83, {{4, 30}, {6, 30}}, {}, chunk);
    AclReply(b, 0xFF, 0x87, {{4, 1}}, {}, chunk);
    AclReply(b, 0xFF, 0x97, {{4, 0}}, {}, chunk);
    AclReply(b, 0xFF, 0xAD, {{4, 0xFF}}, std::string(28, '\x41'), chunk);
    AclReply(b, 0xFF, 0x9C, {{4, 0xFF}}, std::string(13, '\x91'), chunk);
    AclReply(b, 0xFE, 0x12, {{4, 6}, {8, 0xFFFB}, {10, 1}}, {}, chunk);
    for (int i = 0; i < 3; ++i) AclReply(b, 0xFF, 0xAC, {{4, 1}}, {}, chunk);
    b.insert(b.end(), {0, 0, 0});  // FF AC 00 09: not read
    AclReply(b, 0xFF, 0x84, {{4, 1}}, {}, chunk);
    b.insert(b.end(), {0, 0, 0, 0, 0, 0});  // FF AA and FF 9B: not read
    AclReply(b, 0xFE, 0x11, {{4, 6}, {8, 1}}, {}, chunk);
    Write(false, "acl_replies", chunk ? "every-request-answered-in-pieces" : "every-request-answered", b);
  }
  Bytes b;
  AclReply(b, 0xFF, 0x21, {{4, 1}, {6, 0xFFFF}}, "EnableShut=", 0);
  Write(false, "acl_replies", "payload-announced-longer-than-sent", b);
}

// A file of the machine, whole (up to a megabyte).
Bytes FileBytes(LPCWSTR path) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Bytes file(1 << 20);
  DWORD got = 0;
  ReadFile(f, file.data(), static_cast<DWORD>(file.size()), &got, nullptr);
  CloseHandle(f);
  file.resize(got);
  return file;
}

// The settings file as the stores write it: a favourite, a custom paper and a watermark.
void SettingsSeeds() {
  std::unique_ptr<UiContext> ctx(new UiContext());
  FillDefaultDevmode(&ctx->settings.dm, u"Tavrel RC8800 Series");
  FillDefaultOemDev(&ctx->settings.oem, u"Tavrel RC8800 Series");
  BindUiContextSettings(ctx.get());
  FavoriteStore favourites;
  CustomPaperStore papers;
  WatermarkStore watermarks;
  SettingsFile_Prepare();
  favourites.Save(u"Duplex booklet", ctx.get(), 0);
  favourites.SaveCurrent(u"Last", ctx.get());
  CustomPaperRecord paper{};
  paper.Width = 2400;
  paper.Height = 4000;
  std::memcpy(paper.Name, u"Card", 10);
  paper.PaperId = 290;
  paper.Unit = 1;
  papers.Save(u"Card", &paper, sizeof paper);
  std::unique_ptr<WatermarkData> mark(new WatermarkData());
  watermarks.Save(u"DRAFT", mark.get(), sizeof *mark);
  WCHAR path[MAX_PATH];
  SettingsFilePath(path);
  const Bytes file = FileBytes(path);
  const BYTE paperCode = (290 - 288) << 4;
  Write(false, "settings_file", "favourite-paper-watermark", Bytes{paperCode} + file);
  Write(false, "settings_file", "saved-over-and-deleted", Bytes{BYTE(paperCode | 2 | 4)} + file);
  Write(false, "settings_file", "not-a-settings-file-prepared", Bytes{1} + Text("<object:other,type:null,len:0,childobjs:0>\n<endobj>\n"));
  // Damage a disk or an editor leaves, salvaged by start-up: the first sector read as zeros, a
  // favourite written twice, the watermarks' container header lost.
  std::string text(file.begin(), file.end());
  Write(false, "settings_file", "first-sector-zeroed-prepared", Bytes{1} + Text(std::string(512, '\0') + text.substr(512)));
  const size_t favourite = text.find("<object:Duplex booklet,");
  const size_t favouriteEnd = text.find("<endobj>\n", favourite + 6120) + 9;
  Write(false, "settings_file", "favourite-twice-prepared",
        Bytes{1} + Text(text.substr(0, favouriteEnd) + text.substr(favourite, favouriteEnd - favourite) + text.substr(favouriteEnd)));
  const size_t marks = text.find("<object:watermarksetting,");
  Write(false, "settings_file", "watermarks-header-lost-prepared",
        Bytes{1} + Text(text.substr(0, marks) + text.substr(text.find('\n', marks) + 1)));
  DeleteFileW(path);
}

// The scan source's settings file as its store writes it: named settings (one with every index
// out of range), a current setting; and files start-up keeps aside (another version, a header
// value longer than its field). The harness's model file has version "1.0".
void ScanSettingsSeeds() {
  winplat::set_program_path(u"C:\\Windows\\twain_32\\ModelX\\ModelXTW.ds");
  WritePrivateProfileStringW(u"TWAIN", u"Version", u"1.0", u"C:\\Windows\\ModelX.ini");
  WritePrivateProfileStringW(u"TWAIN", u"Setting Folder", u"\\Maker", u"C:\\Windows\\ModelX.ini");
  WritePrivateProfileStringW(u"TWAIN", u"Setting Path", u"\\Maker\\ModelX\\", u"C:\\Windows\\ModelX.ini");
  WCHAR path[MAX_PATH];
  GetSettingsFilePath(path);
  OpenSettingsFile();
  NewUIParameter p;
  GetDefaultUIParameter(&p);
  SaveNamedSetting(u"Photo 600 dpi", p);
  SaveCurSetting(u"Photo 600 dpi", p);
  NewUIParameter wild = p;
  wild.iPortType = 7;
  wild.basicsetting.iSource = -3;
  wild.basicsetting.iColorMode = 9;
  wild.basicsetting.iResolution = 40;
  wild.basicsetting.iScanSize = 1000;
  wild.advancedsetting.iRotate = 5;
  wild.iUnit = -1;
  std::memset(wild.szSearchAddress, 'a', sizeof wild.szSearchAddress);
  std::memset(wild.szManualAddress, 'b', sizeof wild.szManualAddress);
  SaveNamedSetting(u"Out of range", wild);
  const Bytes file = FileBytes(path);
  Write(false, "scan_settings_file", "named-and-current", Bytes{0} + file);
  Write(false, "scan_settings_file", "saved-over-and-deleted", Bytes{2 | 4} + file);
  Write(false, "scan_settings_file", "app-mode-start-up", Bytes{1 | 8} + file);
  std::string text(file.begin(), file.end());
  const size_t version = text.find("1.0");
  Write(false, "scan_settings_file", "other-version-start-up",
        Bytes{1 | 2} + Text(text.substr(0, version) + "0.9" + text.substr(version + 3)));
  // Damage a disk or an editor leaves, salvaged by start-up: the first sector read as zeros, the
  // empty custom-paper container's length read as 1, a setting written twice.
  Write(false, "scan_settings_file", "first-sector-zeroed-start-up", Bytes{1} + Text(std::string(512, '\0') + text.substr(512)));
  const std::string papers = "<object:cuspapersetting,type:null,len:0,";
  const size_t empty = text.find(papers);
  Write(false, "scan_settings_file", "empty-papers-length-one-start-up",
        Bytes{1} + Text(text.substr(0, empty) + "<object:cuspapersetting,type:null,len:1," + text.substr(empty + papers.size())));
  const size_t setting = text.find("<object:Photo 600 dpi,");
  const size_t settingEnd = text.find("<endobj>\n", setting + sizeof(NewUIParameter)) + 9;
  Write(false, "scan_settings_file", "setting-twice-start-up",
        Bytes{1} + Text(text.substr(0, settingEnd) + text.substr(setting, settingEnd - setting) + text.substr(settingEnd)));
  const size_t cur = text.find("<object:cursetting");
  Write(false, "scan_settings_file", "header-longer-than-its-field-start-up",
        Bytes{1} + Text(text.substr(0, cur) + "<object:" + std::string(140, 'L') +
                        ",type:binary,len:1,childobjs:0>x<endobj>\n" + text.substr(cur)));
  DeleteFileW(path);
  DeleteFileW(u"C:\\Windows\\ModelX.ini");
  winplat::set_program_path(u"");
}

// A request on the message socket, in the harness's form: target, flags, the request, its data.
Bytes MessageRequest(BYTE target, uint32_t kind, uint32_t msg, uint64_t wp, int64_t lp, const Bytes& copy = {}) {
  Bytes b{target, 0};
  Append(b, uint32_t{0x57584D53});
  Append(b, kind);
  Append(b, uint64_t{0});
  Append(b, msg);
  Append(b, uint32_t{1000});
  Append(b, wp);
  Append(b, lp);
  Append(b, uint64_t{copy.empty() ? 0u : 0x5EEDu});
  Append(b, static_cast<uint32_t>(copy.size()));
  Append(b, uint32_t{0});
  b.insert(b.end(), copy.begin(), copy.end());
  return b;
}

void WindowMessageSeeds() {
  constexpr uint32_t kPost = 1, kSend = 2;
  Write(false, "window_messages", "send-copydata", MessageRequest(0, kSend, WM_COPYDATA, 0, 0, Text("hello")));
  Write(false, "window_messages", "send-user-message", MessageRequest(0, kSend, WM_USER + 5, 7, 9));
  Write(false, "window_messages", "post-null", MessageRequest(0, kPost, WM_NULL, 1, 2));
  Write(false, "window_messages", "send-edit-text-length", MessageRequest(1, kSend, WM_GETTEXTLENGTH, 0, 0));
  Write(false, "window_messages", "send-listbox-count", MessageRequest(2, kSend, LB_GETCOUNT, 0, 0));
  Write(false, "window_messages", "post-button-click", MessageRequest(4, kPost, BM_CLICK, 0, 0));
  Write(false, "window_messages", "send-to-no-window", MessageRequest(7, kSend, WM_USER, 0, 0));
  // Requests the receiving side must refuse: a posted WM_COPYDATA, an address of the peer's own, an unknown kind.
  Write(false, "window_messages", "posted-copydata-finished-frame", MessageRequest(0, kPost, WM_COPYDATA, 0, 0, Text("freed")));
  Write(false, "window_messages", "gettext-to-peer-address", MessageRequest(0, kSend, WM_GETTEXT, 64, 0x10000));
  Write(false, "window_messages", "unknown-kind-run-as-send", MessageRequest(0, 3, WM_COPYDATA, 0, 0, Text("x")));
}

void PushScanSeeds() {
  const std::string model =
      "[TWAIN]\r\nFile Prefix=VL7700\r\n[PushScan]\r\npush1=VL7700\r\npush2=VL7700W\r\n[LLD]\r\nvid=11914\r\n"
      "pid1(VL7700)=6699\r\npid1(VL7700W)=6700\r\n[Supported Devices]\r\n0x1a2b=VELORN VL7700 Series\r\n"
      "0x1a2c=VELORN VL7700W Series\r\n";
  Write(false, "pushscan_ini", "model-file", Text(model));
  Write(false, "pushscan_ini", "unsafe-display-name",
        Text("[TWAIN]\r\nFile Prefix=VL7700\r\n[PushScan]\r\npush1=A\r\n[LLD]\r\nvid=11914\r\npid1(A)=6699\r\n"
             "[Supported Devices]\r\n0x1a2b=..\\..\\Windows\r\n"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds <corpus folder> <pending folder>\n");
    return 2;
  }
  g_corpus = fs::absolute(argv[1]).string();
  g_pending = fs::absolute(argv[2]).string();
  fuzzsupport::Root();
  RenderIntakeSeeds();
  RenderPageSeeds();
  RenderSettingsSeeds();
  JobStreamSeeds();
  ProfileSeeds();
  RegistrySeeds();
  DevmodeSeeds();
  EscapeSeeds();
  ResourceSeeds();
  BmpSeeds();
  IcoSeeds();
  CommandLineSeeds();
  IpTextSeeds();
  ShellLinkSeeds();
  AclSeeds();
  SettingsSeeds();
  ScanSettingsSeeds();
  WindowMessageSeeds();
  PushScanSeeds();
  return 0;
}
