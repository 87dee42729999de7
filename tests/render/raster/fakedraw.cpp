// The drawing layer of the rasteriser's tests: the six drawing commands that the interpreter
// dispatches to, defined here so that the tests see what the interpreter hands them (band, band
// mark, drawing state) and can put known pixels into the band. Linked before the render library,
// these take the place of its drawing commands in this test program.
#include <mutex>

#include "rasgraf/rasgraf.h"
#include "rastest.h"

namespace rastest {
namespace {

std::mutex g_mutex;
std::vector<DrawCall> g_log;

DWORD PatternRowSum(const SorterDC* dc) {
  if (!RasBrushIsPattern(dc->ras.dwCurColor)) return 0;
  const DWORD* row = RasPatternRow(dc->ras, static_cast<DWORD>(dc->wCurBandNo) * dc->wBandHeight);
  if (!row) return 0;
  DWORD sum = 1;
  for (DWORD i = 0; i < dc->ras.dwPatternWidth; ++i) sum = sum * 31 + row[i];
  return sum;
}

void Log(const SorterDC* dc, const BYTE* cmd) {
  DrawCall call;
  call.thread = GetCurrentThreadId();
  call.op = cmd[0];
  call.band = dc->wCurBandNo;
  call.bRop = dc->ras.bRop;
  call.color = dc->ras.dwCurColor;
  call.rop3 = dc->ras.bCurRop3;
  call.objectType = dc->ras.wObjectType;
  call.patternRow = PatternRowSum(dc);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.push_back(call);
}

}  // namespace

void ClearDrawLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_log.clear();
}

std::vector<DrawCall> TakeDrawLog() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<DrawCall> log;
  log.swap(g_log);
  return log;
}

}  // namespace rastest

int McmdPixel(SorterDC* dc, const BYTE* cmd8) {
  rastest::Log(dc, cmd8);
  return 1;
}
int McmdScanline0(SorterDC* dc, const BYTE* cmd8) {
  rastest::Log(dc, cmd8);
  return 1;
}
int McmdScanline1(SorterDC* dc, const BYTE* cmd8) {
  rastest::Log(dc, cmd8);
  return 1;
}
int McmdText(SorterDC* dc, const BYTE* cmd8) {
  rastest::Log(dc, cmd8);
  return 1;
}
int McmdBitBlt(SorterDC* dc, const BYTE* cmd8) {
  rastest::Log(dc, cmd8);
  return 1;
}

int McmdRectangle(SorterDC* dc, const BYTE* cmd8) {
  rastest::Log(dc, cmd8);
  const auto r = BandCommandAs<struct McmdRectangle>(*reinterpret_cast<const BandCommand*>(cmd8));
  if (r.wWidth == rastest::kFailingWidth) return 0;
  const RasterState& ras = dc->ras;
  const DWORD w = dc->wBandWidth, h = dc->wBandHeight;
  const bool pattern = RasBrushIsPattern(ras.dwCurColor);
  for (DWORD y = r.bY; y <= static_cast<DWORD>(r.bY) + r.bLinesMinus1 && y < h; ++y) {
    const DWORD pageRow = static_cast<DWORD>(dc->wCurBandNo) * h + y;
    const DWORD* row = pattern ? RasPatternRow(ras, pageRow) : nullptr;
    if (pattern && !row) return 1;
    for (DWORD x = r.wX; x < static_cast<DWORD>(r.wX) + r.wWidth && x < w; ++x)
      ras.lpBandBuf[y * w + x] = pattern ? row[x % ras.dwPatternWidth] : (ras.dwCurColor & 0xFFFFFF) | 0x01000000;
  }
  return 1;
}
