// printbench: prints pages of one document on the printer of the machine root named by
// WINPLAT_ROOT, through GDI and the printer's driver, as one process from start to exit, so that
// a whole-process timing (start-up, drawing, recording, rendering, coding, the simulated printer)
// can be compared with another renderer's on the same pages:
//
//   printbench <empty|sample|text|image|dense> <pages>             prints the pages as one document
//   printbench <empty|sample|text|image|dense> <pages> --ps <file>  writes the same pages as PostScript
//
// The PostScript pages have the printer's default paper, and the shapes lie where the printed ones
// do: in the printable area, scaled to fit it as the application fits them; the text page is laid
// out with the printer's own fonts and metrics, and the image page's pictures carry the same pixels. Exit status 0 on success, 1 when printing failed,
// 2 for a usage error.
#include <windows.h>

#include <imagepage.h>
#include <samplepage.h>
#include <textpage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char16_t kPrinter[] = u"Tavrel RC8800 Series";

enum class Doc { Empty, Sample, Text, Image, Dense };

// The dense page: twelve copies of the sample vector page, each moved a little, on one page
// (3,360 shapes), so that every band holds many overlapping shapes.
constexpr int kDenseCopies = 12;

void Move(samples::Shape& s, LONG dx, LONG dy) {
  auto moveRect = [&](RECT& r) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  };
  moveRect(s.box);
  moveRect(s.clipBox);
  moveRect(s.clipHole);
  for (POINT* p : {&s.radial1, &s.radial2}) p->x += dx, p->y += dy;
  for (POINT& p : s.points) p.x += dx, p.y += dy;
}

std::vector<samples::Shape> Page(Doc doc, int number) {
  if (doc == Doc::Empty) return {};
  if (doc == Doc::Sample) return samples::VectorPage(number);
  std::vector<samples::Shape> page;
  for (int copy = 0; copy < kDenseCopies; ++copy) {
    for (samples::Shape s : samples::VectorPage(number)) {
      Move(s, (copy % 4) * 40 - 60, (copy / 4) * 40 - 40);
      page.push_back(std::move(s));
    }
  }
  return page;
}

bool PrintPages(Doc doc, int pages) {
  HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
  if (!dc) return false;
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"printbench";
  bool ok = StartDocW(dc, &di) > 0;
  for (int n = 1; ok && n <= pages; ++n) {
    ok = StartPage(dc) > 0;
    if (ok && doc == Doc::Text) ok = samples::DrawTextPage(dc);
    else if (ok && doc == Doc::Image) ok = samples::DrawImagePage(dc);
    else if (ok) ok = samples::Draw(dc, Page(doc, n));
    ok = EndPage(dc) > 0 && ok;
  }
  ok = EndDoc(dc) > 0 && ok;
  DeleteDC(dc);
  return ok;
}

// The paper and printable area of the printer's default settings, at 600 dpi.
bool Geometry(samples::PsGeometry* g) {
  HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
  if (!dc) return false;
  const double dpi = GetDeviceCaps(dc, LOGPIXELSX), toPs = 600.0 / dpi;
  g->paperWidth = GetDeviceCaps(dc, PHYSICALWIDTH) * toPs;
  g->paperHeight = GetDeviceCaps(dc, PHYSICALHEIGHT) * toPs;
  g->originX = GetDeviceCaps(dc, PHYSICALOFFSETX) * toPs;
  g->originY = GetDeviceCaps(dc, PHYSICALOFFSETY) * toPs;
  // samples::Draw maps the page space isotropically onto HORZRES x VERTRES.
  const double sx = static_cast<double>(GetDeviceCaps(dc, HORZRES)) / samples::kPageWidth;
  const double sy = static_cast<double>(GetDeviceCaps(dc, VERTRES)) / samples::kPageHeight;
  g->scale = (sx < sy ? sx : sy) * toPs;
  DeleteDC(dc);
  return dpi > 0 && g->paperWidth > 0 && g->paperHeight > 0;
}

bool WritePostScript(Doc doc, int pages, const char* file) {
  if (doc == Doc::Text || doc == Doc::Image) {
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    if (!dc) return false;
    const std::string ps =
        doc == Doc::Text ? samples::TextPagePostScript(dc, pages) : samples::ImagePagePostScript(dc, pages);
    DeleteDC(dc);
    if (ps.empty()) return false;
    std::ofstream out(file, std::ios::binary);
    out << ps;
    return static_cast<bool>(out.flush());
  }
  samples::PsGeometry g;
  if (!Geometry(&g)) return false;
  std::vector<std::vector<samples::Shape>> all;
  for (int n = 1; n <= pages; ++n) all.push_back(Page(doc, n));
  std::ofstream out(file, std::ios::binary);
  out << samples::PostScript(all, g);
  return static_cast<bool>(out.flush());
}

int Usage() {
  std::fprintf(stderr, "usage: printbench <empty|sample|text|image|dense> <pages> [--ps <file>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return Usage();
  Doc doc;
  if (!std::strcmp(argv[1], "empty")) doc = Doc::Empty;
  else if (!std::strcmp(argv[1], "sample")) doc = Doc::Sample;
  else if (!std::strcmp(argv[1], "text")) doc = Doc::Text;
  else if (!std::strcmp(argv[1], "image")) doc = Doc::Image;
  else if (!std::strcmp(argv[1], "dense")) doc = Doc::Dense;
  else return Usage();
  const int pages = std::atoi(argv[2]);
  if (pages < 1 || pages > 10000) return Usage();
  if (argc == 5) {
    if (std::strcmp(argv[3], "--ps") != 0) return Usage();
    if (!WritePostScript(doc, pages, argv[4])) {
      std::fprintf(stderr, "printbench: the PostScript file was not written\n");
      return 1;
    }
    return 0;
  }
  if (!PrintPages(doc, pages)) {
    std::fprintf(stderr, "printbench: printing failed (error %u)\n", static_cast<unsigned>(GetLastError()));
    return 1;
  }
  return 0;
}
