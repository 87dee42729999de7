// Printing through GDI on the installed printer and reading back what the simulated printer
// received: the job stream is parsed and every page decoded by the job-stream reader.
#pragma once

#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <xpsdevmode.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "simprinter.h"

inline constexpr const char16_t* kPrintedPrinter = u"Tavrel RC8800 Series";
// The installed driver's folder, relative to drive C:.
inline constexpr const char* kDriverFolderOnC = "Windows/System32/spool/drivers/x64/3/";

// Writes the render settings file beside the installed driver. Tests that check where dots land
// print on render's built-in colour path (UseTavrelCMS=0), which puts full ink on every drawn dot;
// the colour library's screens are tested on their own.
inline constexpr const char* kBuiltInColour = "[RENDER_DEBUG]\nUseTavrelCMS=0\n";
inline void WriteRenderSettings(const winplat::FreshRoot& root, const std::string& settings) {
  std::ofstream file(root.host(std::string(kDriverFolderOnC) + "RC8800CFG.ini"), std::ios::binary | std::ios::trunc);
  file << settings;
}

// The bytes the printer received in its last job (empty when none arrived).
inline std::string LastReceivedJob() {
  const std::vector<simprinter::ReceivedJob> jobs = simprinter::received_jobs();
  return jobs.empty() ? std::string() : simprinter::read_job(jobs.back());
}

// The printer's last job: parsed, with every page decoded (nothing when it cannot be parsed).
struct PrintedJob {
  jobstream::Job job;
  std::vector<jobstream::PageImage> images;
  int horz = 0, vert = 0;  // the page's printable size in dots, as the application saw it
};
inline PrintedJob ReadLastJob() {
  PrintedJob printed;
  const std::string job = LastReceivedJob();
  const std::vector<jobstream::u8> bytes(job.begin(), job.end());
  std::string error;
  EXPECT_TRUE(jobstream::ParseJob(bytes, &printed.job, &error)) << error;
  for (const jobstream::Page& page : printed.job.pages) {
    printed.images.emplace_back();
    EXPECT_TRUE(jobstream::DecodePage(bytes, page, &printed.images.back(), &error)) << error;
  }
  return printed;
}

// Every page of the printer's last job, decoded.
inline std::vector<jobstream::PageImage> DecodeLastJob() { return ReadLastJob().images; }

// The inks at a dot of a decoded page, as a bit set (1 << ink): a dot counts when it carries any
// coverage.
inline unsigned Inks(const jobstream::PageImage& page, LONG x, LONG y) {
  unsigned set = 0;
  for (unsigned ink = 0; ink < 4; ++ink)
    if (page.Dot(ink, static_cast<jobstream::u32>(x), static_cast<jobstream::u32>(y))) set |= 1u << ink;
  return set;
}

// Counts the marks on a decoded page, or on the bytes [from, to) of its rows: squares in a row
// along either axis.
inline int CountMarks(const jobstream::PageImage& image, jobstream::u64 from = 0, jobstream::u64 to = ~0ull) {
  if (!image.has(jobstream::kBlack)) return 0;
  to = std::min(to, image.row_bytes);
  const std::vector<jobstream::u8>& k = image.planes[jobstream::kBlack];
  std::vector<bool> columns(image.row_bytes, false), rows(image.height, false);
  for (jobstream::u32 y = 0; y < image.height; ++y) {
    const jobstream::u8* row = k.data() + y * image.row_bytes;
    for (jobstream::u64 x = from; x < to; ++x)
      if (row[x]) columns[x] = rows[y] = true;
  }
  const auto runs = [](const std::vector<bool>& v) {
    int n = 0;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] && (i == 0 || !v[i - 1])) ++n;
    return n;
  };
  return std::max(runs(columns), runs(rows));
}

// The inked areas of a part of a decoded page: the dots carrying any of the inks (a bit set,
// 1 << ink) joined along rows and columns, each as its bounding rectangle, in the order their
// first dot is met row by row.
inline std::vector<RECT> InkedAreas(const jobstream::PageImage& image, const RECT& part, unsigned inks = 0xF) {
  const LONG w = part.right - part.left, h = part.bottom - part.top;
  if (w <= 0 || h <= 0) return {};
  std::vector<bool> seen(static_cast<size_t>(w) * static_cast<size_t>(h), false);
  auto inked = [&](LONG x, LONG y) { return (Inks(image, part.left + x, part.top + y) & inks) != 0; };
  std::vector<RECT> areas;
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      if (seen[static_cast<size_t>(y) * w + x] || !inked(x, y)) continue;
      RECT b{x, y, x + 1, y + 1};
      std::vector<std::pair<LONG, LONG>> todo{{x, y}};
      seen[static_cast<size_t>(y) * w + x] = true;
      while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        b.left = std::min(b.left, cx), b.top = std::min(b.top, cy);
        b.right = std::max(b.right, cx + 1), b.bottom = std::max(b.bottom, cy + 1);
        const std::pair<LONG, LONG> next[] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
        for (const auto& [nx, ny] : next) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const size_t at = static_cast<size_t>(ny) * w + nx;
          if (seen[at] || !inked(nx, ny)) continue;
          seen[at] = true;
          todo.push_back({nx, ny});
        }
      }
      areas.push_back(RECT{part.left + b.left, part.top + b.top, part.left + b.right, part.top + b.bottom});
    }
  return areas;
}

// Prints `pages` pages with the settings (the printer's own when null), each drawn by `draw` when
// given (device pixels, MM_TEXT), and reads the job back (a poster's tiles are pages of their own);
// on another installed printer when one is named.
inline PrintedJob PrintJob(const DEVMODEW* settings, int pages, const std::function<void(HDC)>& draw = {},
                           LPCWSTR printer = kPrintedPrinter) {
  HDC dc = CreateDCW(u"WINSPOOL", printer, nullptr, settings);
  EXPECT_NE(dc, nullptr);
  if (!dc) return {};
  const int horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"Printed pages";
  EXPECT_GT(StartDocW(dc, &di), 0);
  for (int i = 0; i < pages; ++i) {
    EXPECT_GT(StartPage(dc), 0);
    if (draw) draw(dc);
    EXPECT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  PrintedJob printed = ReadLastJob();
  printed.horz = horz, printed.vert = vert;
  return printed;
}

// The same, the decoded pages only.
inline std::vector<jobstream::PageImage> PrintAndDecodePages(const std::function<void(HDC)>& draw, int pages = 1,
                                                             const DEVMODEW* settings = nullptr) {
  return PrintJob(settings, pages, draw).images;
}

// The same for one drawn page; the job's first page.
inline jobstream::PageImage PrintAndDecode(const std::function<void(HDC)>& draw, const DEVMODEW* settings = nullptr) {
  std::vector<jobstream::PageImage> images = PrintAndDecodePages(draw, 1, settings);
  return images.empty() ? jobstream::PageImage{} : images.front();
}

// The driver's whole default settings record, as the spooler hands it to an application.
inline std::vector<BYTE> DefaultRecord() {
  std::vector<BYTE> record;
  HANDLE h = nullptr;
  EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrintedPrinter), &h, nullptr));
  if (!h) return record;
  const LONG size = DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(kPrintedPrinter), nullptr, nullptr, 0);
  EXPECT_EQ(size, static_cast<LONG>(sizeof(XPSDEVMODE)));
  if (size == static_cast<LONG>(sizeof(XPSDEVMODE))) {
    record.resize(static_cast<size_t>(size));
    EXPECT_GT(DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(kPrintedPrinter), reinterpret_cast<DEVMODEW*>(record.data()),
                                  nullptr, DM_OUT_BUFFER),
              0);
  }
  ClosePrinter(h);
  return record;
}
