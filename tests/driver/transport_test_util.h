// Shared by the transport's tests: printers whose driver files are named as a test needs them,
// with a render library (real or a stand-in) beside them, and page records handed to the
// transport in pieces the way the recorder holds them.
#pragma once

#include <windows.h>
#include <winspool.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>
#include <pagerecord/pagebuilder.h>
#include <install_file.h>
#include <printed_pages.h>
#include <printer_staging.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakerender.h"
#include "simprinter.h"
#include "transport.h"

inline constexpr const char16_t* kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// The job trailer the driver writes after the last slot of a rendered job.
inline const std::string kJobTrailer = std::string("\x0B\x04\x17\xDA", 4) + "\x1B%-12345X@PJL\r\n" + "@PJL EOJ\r\n" +
                                       "\x1B%-12345X";

// A driver record whose graphics DLL is driverFile (a name in the driver folder) and a printer
// using it on the simulated printer's port.
inline bool AddTestPrinter(const char16_t* printerName, const char16_t* driverName, const char16_t* driverFile) {
  return staging::StageDriver(driverName, driverFile, u"rc8800UI.dll", {}, u"RAW") &&
         staging::StagePrinter(printerName, simprinter::kDefaultPort, driverName);
}

// A printer of the model whose two-sided sheets the user turns by hand ("V915N" in its driver
// name), with the installed graphics and render libraries under that model's prefix.
inline bool AddManualDuplexPrinter(const char16_t* printerName) {
  const std::u16string folder(kDriverFolder);
  return CopyFileW((folder + u"RC8800drv.dll").c_str(), (folder + u"V915Ndrv.dll").c_str(), FALSE) &&
         CopyFileW((folder + u"RC8800RDR.DLL").c_str(), (folder + u"V915NRDR.DLL").c_str(), FALSE) &&
         AddTestPrinter(printerName, u"Tavrel V915N Series", u"V915Ndrv.dll");
}

inline bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What the stand-in render library puts in count slots of `bytes` bytes, from slot `first` on.
inline std::string FakeSlots(DWORD first, DWORD count, DWORD bytes) {
  std::string out;
  for (DWORD i = 0; i < count; ++i) out.append(bytes, static_cast<char>(FakeSlotByte(first + i)));
  return out;
}

// A page record with payload in three streams, small enough for the stand-in's page buffer.
inline std::vector<BYTE> MakePageRecord(unsigned payload = 3000) {
  pagerecord::PageBuilder b(2);
  PageInfo& i = b.info();
  i.wDepthCode = 1;
  i.bitPerColor = 2;
  i.wPageWidth = 4760;
  i.wPageHeight = 6800;
  std::vector<BYTE> bytes(payload);
  for (unsigned k = 0; k < payload; ++k) bytes[k] = static_cast<BYTE>(k * 7 + 3);
  b.AddBitBltData(0, bytes.data(), payload);
  b.AddGraphData(1, bytes.data(), payload / 3);
  b.AddFontData(bytes.data(), 100);
  return b.Build();
}

// A job record as the recorder fills it, for the packet the transport builds from it.
inline JobInfoBlock MakeJobRecord() {
  JobInfoBlock b{};
  b.wSize = JOB_INFO_SIZE_WORD;
  std::strncpy(b.szDriverName, "Fake Render Driver", sizeof b.szDriverName - 1);
  b.wCopies = 1;
  b.wDocStyle = 1;
  return b;
}

struct TestChunk {
  const BYTE* pData;
  DWORD cbData;
  const TestChunk* pNext;
};

inline const void* NextTestChunk(const void* chunk, const BYTE** ppData, DWORD* pcbData) {
  const TestChunk* c = static_cast<const TestChunk*>(chunk);
  *ppData = c->pData;
  *pcbData = c->cbData;
  return c->pNext;
}

// A page record and a view of it as the recorder would hold it: each stream keeps its first
// bufferBytes in its buffer and the rest in chunks of chunkBytes.
class TestPage {
 public:
  explicit TestPage(std::vector<BYTE> record, DWORD bufferBytes = 0xFFFFFFFF, DWORD chunkBytes = 1)
      : record_(std::move(record)) {
    std::memcpy(&head_, record_.data(), sizeof head_);
    ZeroMemory(&view_, sizeof view_);
    view_.pPageInfo = &head_.pageInfo;
    view_.pfnNextChunk = NextTestChunk;
    for (int i = 0; i < META_STREAM_COUNT; ++i) {
      const BYTE* stream = record_.data() + META_PAGE_HEADER_SIZE + head_.dwStreamOffset[i];
      const DWORD size = head_.dwStreamSize[i];
      const DWORD inBuffer = size < bufferBytes ? size : bufferBytes;
      view_.streams[i].pBuffer = stream;
      view_.streams[i].cbBuffer = inBuffer;
      std::vector<TestChunk>& chunks = chunks_[i];
      for (DWORD at = inBuffer; at < size; at += chunkBytes)
        chunks.push_back({stream + at, size - at < chunkBytes ? size - at : chunkBytes, nullptr});
      for (size_t k = 0; k + 1 < chunks.size(); ++k) chunks[k].pNext = &chunks[k + 1];
      view_.streams[i].pFirstChunk = chunks.empty() ? nullptr : &chunks[0];
    }
  }
  TestPage(const TestPage&) = delete;
  TestPage& operator=(const TestPage&) = delete;

  const MetaPageView* view() const { return &view_; }
  const std::vector<BYTE>& record() const { return record_; }
  std::string bytes() const { return std::string(record_.begin(), record_.end()); }

 private:
  std::vector<BYTE> record_;
  GDIMETAPAGEHEAD head_;
  std::vector<TestChunk> chunks_[META_STREAM_COUNT];
  MetaPageView view_;
};
