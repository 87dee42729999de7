// Shared by the display-list recorder's tests: a block with an open display-list job whose
// finished pages are captured as the bytes the transport would send, instead of reaching the
// transport, and little-endian access to those bytes at their record offsets.
#pragma once

#include <pagerecord/pagerecord.h>
#include <winplat/memory.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_test_util.h"

using Bytes = std::vector<BYTE>;

// What the transport received for one page.
struct CapturedPage {
  Bytes bytes;                                  // header and the five streams, as sent
  ULONG64 bufferAddress[META_STREAM_COUNT];     // each stream's fixed buffer
  DWORD chunks[META_STREAM_COUNT];              // chunks of each stream
  DWORD chunkBytes[META_STREAM_COUNT];
};

// Pages and job ends the recorder handed over since the capture was installed.
struct RecorderCapture {
  std::vector<CapturedPage> pages;
  int closes = 0;
  int addResult = 1;    // what the "transport" answers for a page
  int closeResult = 1;
};

inline RecorderCapture& Capture() {
  static RecorderCapture capture;
  return capture;
}

// The page exactly as it goes out: the header from the PageInfo handed over, then each stream,
// its buffer part and then its chunks.
inline int CapturePage(PDEV* pdev, HANDLE, void* pageInfo) {
  const DisplayListJob* job = pdev->job.pDLJob;
  CapturedPage page{};
  GDIMETAPAGEHEAD head;
  DLCMF_BuildPageHead(job, static_cast<const PageInfo*>(pageInfo), &head);
  const BYTE* h = reinterpret_cast<const BYTE*>(&head);
  page.bytes.assign(h, h + sizeof head);
  for (int i = 0; i < META_STREAM_COUNT; ++i) {
    const MetaStream& s = job->streams[i];
    page.bufferAddress[i] = reinterpret_cast<UINT_PTR>(s.pBuffer);
    page.bytes.insert(page.bytes.end(), s.pBuffer, s.pBuffer + s.cbUsed);
    for (const StreamChunk* c = s.pChunkHead; c; c = c->pNext) {
      page.bytes.insert(page.bytes.end(), c->pData, c->pData + c->cbData);
      ++page.chunks[i];
      page.chunkBytes[i] += c->cbData;
    }
  }
  Capture().pages.push_back(std::move(page));
  return Capture().addResult;
}

inline int CaptureClose(PDEV*, void*, HANDLE) {
  ++Capture().closes;
  return Capture().closeResult;
}

inline unsigned Get16(const Bytes& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8;
}
inline unsigned Get32(const Bytes& b, size_t at) {
  return Get16(b, at) | Get16(b, at + 2) << 16;
}
inline ULONG64 Get64(const Bytes& b, size_t at) {
  return Get32(b, at) | static_cast<ULONG64>(Get32(b, at + 4)) << 32;
}
inline void Put16(Bytes& b, size_t at, unsigned v) {
  b.at(at) = static_cast<BYTE>(v);
  b.at(at + 1) = static_cast<BYTE>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, unsigned v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline void Put64(Bytes& b, size_t at, ULONG64 v) {
  Put32(b, at, static_cast<unsigned>(v));
  Put32(b, at + 4, static_cast<unsigned>(v >> 32));
}

inline pagerecord::Page ParseCaptured(const CapturedPage& captured) {
  pagerecord::Page page;
  std::string error;
  EXPECT_TRUE(pagerecord::ParsePage(captured.bytes.data(), captured.bytes.size(), &page, &error)) << error;
  return page;
}

inline BandCommand ColorRop(BYTE rop3, BYTE patternMode, DWORD color, BYTE flags = 0) {
  return ToBandCommand(McmdColorRop{MCMD_OP_COLOR_ROP, rop3, flags, patternMode, color});
}

inline BandCommand Rectangle(BYTE y, BYTE linesMinus1, WORD x, WORD width) {
  return ToBandCommand(McmdRectangle{MCMD_OP_RECTANGLE, 0, y, linesMinus1, x, width});
}

inline int PutCmd(LONG band, const BandCommand& cmd, LONG weight, DisplayListJob* job) {
  return DLCMF_PutCmd(band, &cmd, weight, job);
}

inline bool SameCommand(const BandCommand& a, const BandCommand& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A block made from a print settings record with its document's display-list job open and its
// pages captured.
class RecorderTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    Capture() = RecorderCapture{};
  }

  void TearDown() override {
    winplat::clear_allocation_failure();
    DriverTest::TearDown();
  }

  // Opens the job of a block for the record (NULL: the driver's defaults).
  PDEV* OpenJob(const XPSDEVMODE* record) {
    PDEV* pdev = Enable(record);
    if (!pdev) return nullptr;
    EXPECT_EQ(DLCMF_OpenJob(pdev), 1);
    Redirect(pdev);
    return pdev;
  }

  static void Redirect(PDEV* pdev) {
    pdev->job.pDLJob->pfnAddPage = CapturePage;
    pdev->job.pDLJob->pfnCloseJob = CaptureClose;
  }

  // A physical page as the page geometry opens it.
  static void StartPage(PDEV* pdev) {
    ASSERT_EQ(DLCMF_StartPage(pdev), 1);
    pdev->job.bPageOpen = 1;
  }

  static int EndPage(PDEV* pdev, int keep = 1) {
    const int result = DLCMF_EndPage(pdev, keep);
    pdev->job.bPageOpen = 0;
    return result;
  }

  static DisplayListJob* Job(PDEV* pdev) { return pdev->job.pDLJob; }
};
