// The driver's side of a render job for the tests: loads the staged render library from the
// machine root by its Windows path, binds its entry points, owns the output ring, and sends and
// drains as the driver does. What the driver would write to the spooler collects in stream().
#pragma once

#include <windows.h>

#include <jobinfo.h>
#include <metapage.h>
#include <pagerecord/pagebuilder.h>
#include <ring.h>

#include <cstring>
#include <string>
#include <vector>

namespace rendertest {

inline constexpr const char16_t* kRenderDll = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RC8800RDR.DLL";
// The settings file beside the driver files, relative to drive C: of the root.
inline constexpr const char* kSettingsFile = "Windows/System32/spool/drivers/x64/3/RC8800CFG.ini";

typedef BOOL(WINAPI* PaintAPageFn)(HANDLE, PageInfo*);
typedef int(WINAPI* PageInfoInitFn)(GDIMETAPAGEHEAD*, PageInfo*);

// A job record as the driver fills it for a plain colour job of one copy.
inline JobInfoPacket MakeJobPacket(const char* docName = "Report") {
  JobInfoPacket p{};
  p.dwMagic = META_JOB_MAGIC_NUMBER;
  p.dwSize = JOB_INFO_PACKET_SIZE;
  p.block.wSize = JOB_INFO_SIZE_WORD;
  std::strncpy(p.block.szDriverName, "Tavrel RC8800 Series", sizeof p.block.szDriverName - 1);
  std::strncpy(p.block.szDocName, docName, sizeof p.block.szDocName);
  std::strncpy(p.block.szPortName, "USB001", sizeof p.block.szPortName - 1);
  p.block.wCopies = 1;
  p.block.wCompressMode = 2;
  p.block.bDensity = 3;
  p.block.bTonerSaving = 0;
  p.block.CMSSettings.dwValue30 = 30;
  p.block.CMSSettings.CMSBitMode = 1;
  p.block.CMSSettings.bValue2 = 2;
  return p;
}

// A page builder for a page of width x height dots on A4 paper, with `bands` bands in its table.
using pagerecord::MakeA4Builder;

// A page without drawing: width x height dots on A4 paper, the driver's band table of `bands`.
inline std::vector<BYTE> MakePage(WORD width, WORD height, unsigned bands = 2, WORD depthCode = 1) {
  return MakeA4Builder(bands, width, height, depthCode).Build();
}

class DriverSide {
 public:
  DriverSide() {
    module_ = LoadLibraryW(kRenderDll);
    if (!module_) return;
    open_ = reinterpret_cast<PFN_SORTER_OPENJOB>(GetProcAddress(module_, "Sorter_OpenJob"));
    receive_ = reinterpret_cast<PFN_SORTER_RECEIVEMETADATA>(GetProcAddress(module_, "Sorter_ReceiveMetaData"));
    free_ = reinterpret_cast<PFN_SORTER_FREEMEMBLOCK>(GetProcAddress(module_, "Sorter_FreeMemBlock"));
    close_ = reinterpret_cast<PFN_SORTER_CLOSEJOB>(GetProcAddress(module_, "Sorter_CloseJob"));
    paint_ = reinterpret_cast<PaintAPageFn>(GetProcAddress(module_, "Sorter_PaintAPage"));
    init_ = reinterpret_cast<PageInfoInitFn>(GetProcAddress(module_, "Sorter_PageInfoInit"));
    ring_ = static_cast<ShareMemBlk*>(GlobalAlloc(GPTR, sizeof(ShareMemBlk)));
  }
  ~DriverSide() {
    if (job_) close_(job_);
    if (ring_) GlobalFree(ring_);
    if (module_) FreeLibrary(module_);
  }
  DriverSide(const DriverSide&) = delete;
  DriverSide& operator=(const DriverSide&) = delete;

  bool Bound() const { return module_ && open_ && receive_ && free_ && close_ && paint_ && init_ && ring_; }
  bool Open(const char* prefix = "RC8800") {
    job_ = open_(ring_, prefix, nullptr);
    return job_ != nullptr;
  }
  BOOL Send(const void* bytes, DWORD length) {
    return receive_(job_, static_cast<LPBYTE>(const_cast<void*>(bytes)), length);
  }
  BOOL SendJob(const JobInfoPacket& packet) { return Send(&packet, sizeof packet); }
  // A streamed page: the 272-byte header first, then the rest in pieces of `piece` bytes.
  BOOL SendPageStreamed(const std::vector<BYTE>& page, size_t piece = 1000) {
    BOOL result = Send(page.data(), META_PAGE_HEADER_SIZE);
    for (size_t at = META_PAGE_HEADER_SIZE; at < page.size(); at += piece) {
      const size_t n = page.size() - at < piece ? page.size() - at : piece;
      result = Send(page.data() + at, static_cast<DWORD>(n));
    }
    Drain();
    return result;
  }
  // A one-block page, sent again after each drain while it answers 0 (at most 18 sends).
  BOOL SendPageWhole(std::vector<BYTE> page, int* sends = nullptr) {
    BOOL result = FALSE;
    int n = 0;
    for (; n < 18; ++n) {
      result = Send(page.data(), static_cast<DWORD>(page.size()));
      Drain();
      if (result) break;
    }
    if (sends) *sends = n + 1;
    return result;
  }
  // The end packet, repeated after each drain while it answers 0; then the job trailer.
  BOOL End() {
    BOOL result = FALSE;
    for (int i = 0; i < 10 && !result; ++i) {
      result = Send("GDIJ", 4);
      Drain();
    }
    static const BYTE kTrailer[] = "\x0B\x04\x17\xDA\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X";
    stream_.insert(stream_.end(), kTrailer, kTrailer + sizeof kTrailer - 1);
    return result;
  }
  BOOL Close() {
    const BOOL r = close_(job_);
    job_ = nullptr;
    return r;
  }

  // Writes every filled slot from the read position on, marks it written and lets render free it.
  void Drain() {
    for (;;) {
      BandSlot& slot = ring_->BANDBlockData[read_];
      if (!(slot.dwFlag & RING_KIND_MASK) || (slot.dwFlag & RING_FLAG_WRITTEN)) break;
      kinds_.push_back(slot.dwFlag & RING_KIND_MASK);
      stream_.insert(stream_.end(), slot.pData, slot.pData + slot.dwSize);
      slot.dwFlag |= RING_FLAG_WRITTEN;
      read_ = RingNext(read_);
    }
    free_(job_);
  }

  ShareMemBlk* ring() { return ring_; }
  HANDLE job() const { return job_; }
  const std::vector<BYTE>& stream() const { return stream_; }
  const std::vector<DWORD>& kinds() const { return kinds_; }
  DWORD read_index() const { return read_; }
  PaintAPageFn paint() const { return paint_; }
  PageInfoInitFn page_info_init() const { return init_; }
  PFN_SORTER_RECEIVEMETADATA receive() const { return receive_; }

 private:
  HMODULE module_ = nullptr;
  PFN_SORTER_OPENJOB open_ = nullptr;
  PFN_SORTER_RECEIVEMETADATA receive_ = nullptr;
  PFN_SORTER_FREEMEMBLOCK free_ = nullptr;
  PFN_SORTER_CLOSEJOB close_ = nullptr;
  PaintAPageFn paint_ = nullptr;
  PageInfoInitFn init_ = nullptr;
  ShareMemBlk* ring_ = nullptr;
  HANDLE job_ = nullptr;
  DWORD read_ = 0;
  std::vector<BYTE> stream_;
  std::vector<DWORD> kinds_;
};

}  // namespace rendertest
