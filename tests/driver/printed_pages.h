// Printing through GDI on the installed printer and reading back what the simulated printer
// received: the job stream is parsed and every page decoded by the job-stream reader.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>
#include <xpsdevmode.h>

#include <functional>
#include <string>
#include <vector>

#include "transport_test_util.h"

inline constexpr const char16_t* kPrintedPrinter = u"Tavrel RC8800 Series";

// Prints `pages` pages, each drawn by `draw` (device pixels, MM_TEXT), and decodes every page of
// the job (a poster's tiles are pages of their own).
inline std::vector<jobstream::PageImage> PrintAndDecodePages(const std::function<void(HDC)>& draw, int pages = 1,
                                                             const DEVMODEW* settings = nullptr) {
  std::vector<jobstream::PageImage> images;
  HDC dc = CreateDCW(u"WINSPOOL", kPrintedPrinter, nullptr, settings);
  EXPECT_NE(dc, nullptr);
  if (!dc) return images;
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = u"Printed pages";
  EXPECT_GT(StartDocW(dc, &di), 0);
  for (int i = 0; i < pages; ++i) {
    EXPECT_GT(StartPage(dc), 0);
    draw(dc);
    EXPECT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  const std::string job = LastReceivedJob();
  const std::vector<jobstream::u8> bytes(job.begin(), job.end());
  jobstream::Job parsed;
  std::string error;
  EXPECT_TRUE(jobstream::ParseJob(bytes, &parsed, &error)) << error;
  for (const jobstream::Page& page : parsed.pages) {
    images.emplace_back();
    EXPECT_TRUE(jobstream::DecodePage(bytes, page, &images.back(), &error)) << error;
  }
  return images;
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
