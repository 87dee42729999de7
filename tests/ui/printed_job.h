// Printing on the installed printer with a settings record, and reading back the job the simulated
// printer received: the job stream parsed and every page decoded by the job-stream reader.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <jobstream/jobstream.h>

#include <functional>
#include <string>
#include <vector>

#include "simprinter.h"

struct PrintedJob {
  jobstream::Job job;
  std::vector<jobstream::PageImage> images;
  int horz = 0, vert = 0;  // the page's printable size in dots, as the application saw it
};

// Prints `pages` pages on the printer, each drawn by `draw` when given.
inline PrintedJob PrintJob(const char16_t* printer, const DEVMODEW* settings, int pages,
                           const std::function<void(HDC)>& draw = {}) {
  PrintedJob printed;
  HDC dc = CreateDCW(u"WINSPOOL", printer, nullptr, settings);
  EXPECT_NE(dc, nullptr);
  if (!dc) return printed;
  printed.horz = GetDeviceCaps(dc, HORZRES), printed.vert = GetDeviceCaps(dc, VERTRES);
  DOCINFOW di{sizeof di, u"Printed job", nullptr, nullptr, 0};
  EXPECT_GT(StartDocW(dc, &di), 0);
  for (int i = 0; i < pages; ++i) {
    EXPECT_GT(StartPage(dc), 0);
    if (draw) draw(dc);
    EXPECT_GT(EndPage(dc), 0);
  }
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  const auto jobs = simprinter::received_jobs();
  if (jobs.empty()) return printed;
  const std::string job = simprinter::read_job(jobs.back());
  const std::vector<jobstream::u8> bytes(job.begin(), job.end());
  std::string error;
  EXPECT_TRUE(jobstream::ParseJob(bytes, &printed.job, &error)) << error;
  for (const jobstream::Page& page : printed.job.pages) {
    printed.images.emplace_back();
    EXPECT_TRUE(jobstream::DecodePage(bytes, page, &printed.images.back(), &error)) << error;
  }
  return printed;
}
