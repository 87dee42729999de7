// Writes the fuzzers' seed inputs: make_seeds <corpus folder> <pending folder>. Each harness gets
// a few sound inputs made the way the system makes them (job records, page records, job streams
// that render wrote, a hive the registry wrote) and the reproducers of known faults; a reproducer
// goes to the pending folder until its fault is mended, then into the corpus.
#include <windows.h>

#include <jobinfo.h>
#include <metapage.h>
#include <pagerecord/pagebuilder.h>
#include <winplat/registry.h>
#include <xpsdevmode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/fuzz_support.h"
#include "../support/render_side.h"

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
  return 0;
}
