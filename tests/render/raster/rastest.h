// Support of the rasteriser's tests: a job driven through the render library's internals (the
// driver's side of the ring included), pages built with the page-record builder, and the log of
// the drawing commands that the test's drawing layer (fakedraw.cpp) received.
#pragma once

#include <windows.h>

#include <jobinfo.h>
#include <jobstream/jobstream.h>
#include <metapage.h>
#include <pagerecord/pagebuilder.h>
#include <ring.h>

#include <functional>
#include <string>
#include <vector>

#include "../driverside.h"
#include "job/sorterdc.h"
#include "raster/rasteriser.h"

namespace rastest {

// ---- The drawing layer of the tests -------------------------------------------------------------

// One drawing command as the test's drawing layer received it.
struct DrawCall {
  DWORD thread = 0;
  BYTE op = 0;
  WORD band = 0;
  DWORD bRop = 0;
  DWORD color = 0;
  BYTE rop3 = 0;
  WORD objectType = 0;   // the band's ObjectType before this command
  DWORD patternRow = 0;  // a checksum of the pattern row of the band's first page row (0: none)
  bool operator==(const DrawCall&) const = default;
};

void ClearDrawLog();
std::vector<DrawCall> TakeDrawLog();

// Rectangles are painted by the test's drawing layer: solid in the brush colour with tag 0x01, or
// from the pattern row of each page row; a pattern brush without pixels paints nothing. A width of
// kFailingWidth makes the command fail.
constexpr WORD kFailingWidth = 0xFFFF;

inline BandCommand Rect(BYTE y, BYTE lines, WORD x, WORD width) {
  struct McmdRectangle r{};
  r.bOp = MCMD_OP_RECTANGLE;
  r.bY = y;
  r.bLinesMinus1 = static_cast<BYTE>(lines - 1);
  r.wX = x;
  r.wWidth = width;
  return ToBandCommand(r);
}

inline BandCommand Color(DWORD value, BYTE rop3 = 0xF0, BYTE flags = 0, BYTE mode = 0) {
  struct McmdColorRop c{};
  c.bOp = MCMD_OP_COLOR_ROP;
  c.bRop3 = rop3;
  c.bFlags = flags;
  c.bPatternMode = mode;
  c.dwColor = value;
  return ToBandCommand(c);
}

inline BandCommand Op(BYTE op) {
  BandCommand c{};
  c.bOp = op;
  return c;
}

// ---- Pages ----------------------------------------------------------------------------------------

// A page builder for a page of width x height dots, with `bands` bands in its table.
inline pagerecord::PageBuilder MakeBuilder(unsigned bands, WORD width, WORD height, WORD depthCode = 1) {
  return rendertest::MakeA4Builder(bands, width, height, depthCode);
}

// ---- A job ----------------------------------------------------------------------------------------

class RasterJob {
 public:
  // The job packet of a plain colour job, changed by `edit`; the settings of the job, changed by
  // `settings` once the job packet has been taken (BandHeight 16 and UseTavrelCMS 0 unless
  // changed).
  explicit RasterJob(const std::function<void(JobInfoPacket&)>& edit = {},
                     const std::function<void(SorterDC&)>& settings = {}) {
    ring_ = static_cast<ShareMemBlk*>(GlobalAlloc(GPTR, sizeof(ShareMemBlk)));
    job_ = SorterOpenJob(ring_, "RC8800");
    JobInfoPacket packet = rendertest::MakeJobPacket();
    if (edit) edit(packet);
    opened_ = job_ && SorterReceiveMetaData(job_, reinterpret_cast<const BYTE*>(&packet), sizeof packet);
    With([&](SorterDC& dc) {
      dc.cfg.dwBandHeight = 16;
      // The built-in colour path, whose dots the tests know, even where the machine has a colour
      // library; a test that wants a library binds one of its own.
      dc.cfg.dwUseTavrelCMS = 0;
      if (settings) settings(dc);
    });
  }
  ~RasterJob() {
    if (job_) SorterCloseJob(job_);
    GlobalFree(ring_);
  }
  RasterJob(const RasterJob&) = delete;
  RasterJob& operator=(const RasterJob&) = delete;

  bool opened() const { return opened_; }
  void With(const std::function<void(SorterDC&)>& f) {
    SorterDC* dc = LockJob(job_);
    if (!dc) return;
    f(*dc);
    UnlockJob(job_);
  }
  // A one-block page, sent again after each drain while it answers 0.
  BOOL Page(std::vector<BYTE> page) {
    BOOL result = FALSE;
    for (int n = 0; n < 18 && !result; ++n) {
      result = SorterReceiveMetaData(job_, page.data(), static_cast<DWORD>(page.size()));
      Drain();
    }
    return result;
  }
  BOOL End() {
    BOOL result = FALSE;
    for (int i = 0; i < 10 && !result; ++i) {
      result = SorterReceiveMetaData(job_, reinterpret_cast<const BYTE*>("GDIJ"), 4);
      Drain();
    }
    static const BYTE kTrailer[] = "\x0B\x04\x17\xDA\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X";
    stream_.insert(stream_.end(), kTrailer, kTrailer + sizeof kTrailer - 1);
    return result;
  }
  void Drain() {
    for (;;) {
      BandSlot& slot = ring_->BANDBlockData[read_];
      if (!(slot.dwFlag & RING_KIND_MASK) || (slot.dwFlag & RING_FLAG_WRITTEN)) break;
      slots_.emplace_back(slot.pData, slot.pData + slot.dwSize);
      stream_.insert(stream_.end(), slot.pData, slot.pData + slot.dwSize);
      slot.dwFlag |= RING_FLAG_WRITTEN;
      read_ = RingNext(read_);
    }
    SorterFreeMemBlock(job_);
  }
  ShareMemBlk* ring() { return ring_; }
  const std::vector<BYTE>& stream() const { return stream_; }
  const std::vector<std::vector<BYTE>>& slots() const { return slots_; }

 private:
  ShareMemBlk* ring_ = nullptr;
  HGLOBAL job_ = nullptr;
  bool opened_ = false;
  DWORD read_ = 0;
  std::vector<BYTE> stream_;
  std::vector<std::vector<BYTE>> slots_;
};

// Parses a finished job and decodes its pages; false (with the reason in *error) when the stream
// is not sound.
inline bool DecodeJob(const std::vector<BYTE>& stream, std::vector<jobstream::PageImage>* pages, std::string* error) {
  jobstream::Job job;
  if (!jobstream::ParseJob(stream, &job, error)) return false;
  for (const jobstream::Page& page : job.pages) {
    pages->emplace_back();
    if (!jobstream::DecodePage(stream, page, &pages->back(), error)) return false;
  }
  return true;
}

}  // namespace rastest
