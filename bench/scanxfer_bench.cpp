// One A4 colour page at 300 dpi (2,480 x 3,508, 26 MB) from the simulated scanner's glass through
// the scan source's page store and out to the application, through the source manager: by native
// transfer (one DIB) and by memory transfers of the source's preferred buffer, each timed from the
// transfer request (which runs the scan) to the last byte handed over, in MB/s of the page's
// bytes, against memcpy of the same bytes in the same run. After the runs it prints each rate and
// its ratio to memcpy's. It works in a copy of the staged machine root, with the source's
// windowless variant in the model's folder.
#include <windows.h>
#include <twain.h>
#include <winplat/testing.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simscanner.h"
#include "summary_reporter.h"

namespace {

constexpr int kDpi = 300, kWidth = 2480, kHeight = 3508;
constexpr double kPageBytes = 3.0 * kWidth * kHeight;

// An application of the source manager with the source opened, set to colour at 300 dpi on A4.
class App {
 public:
  App() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ScanXferBench";
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, u"ScanXferBench", u"bench", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    dsm_ = LoadLibraryW(u"C:\\Windows\\TWAIN_32.DLL");
    entry_ = dsm_ ? reinterpret_cast<DSMENTRYPROC>(GetProcAddress(dsm_, "DSM_Entry")) : nullptr;
    id_.ProtocolMajor = 1;
    id_.ProtocolMinor = 9;
    id_.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(id_.ProductName, "Transfer benchmark");
    std::strcpy(src_.ProductName, "VELORN VL7700 TWAIN");
    ok_ = entry_ && entry_(&id_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &hwnd_) == TWRC_SUCCESS &&
          entry_(&id_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &src_) == TWRC_SUCCESS &&
          Set(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB) && Set(ICAP_XRESOLUTION, TWTY_FIX32, kDpi) &&
          Set(ICAP_YRESOLUTION, TWTY_FIX32, kDpi) && Set(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_A4);
  }
  ~App() {
    if (entry_) {
      entry_(&id_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &src_);
      entry_(&id_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &hwnd_);
    }
    if (dsm_) FreeLibrary(dsm_);
    DestroyWindow(hwnd_);
  }
  bool ok() const { return ok_; }

  TW_UINT16 Ds(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) { return entry_(&id_, &src_, dg, dat, msg, data); }
  // Enabled without a window: the page waits in state 6 for its transfer, which scans it.
  bool Enable() {
    TW_USERINTERFACE ui = {};
    ui.hParent = hwnd_;
    if (Ds(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TW_EVENT ev = {&msg, 0};
      if (Ds(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) != TWRC_DSEVENT) DispatchMessageW(&msg);
    }
    return true;
  }
  void End() {
    TW_PENDINGXFERS pending = {};
    Ds(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    TW_USERINTERFACE ui = {};
    Ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  }

 private:
  bool Set(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
    one->ItemType = type;
    one->Item = value;
    GlobalUnlock(h);
    TW_CAPABILITY c = {cap, TWON_ONEVALUE, h};
    const bool done = Ds(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c) == TWRC_SUCCESS;
    GlobalFree(h);
    return done;
  }

  HWND hwnd_ = nullptr;
  HMODULE dsm_ = nullptr;
  DSMENTRYPROC entry_ = nullptr;
  TW_IDENTITY id_ = {};
  TW_IDENTITY src_ = {};
  bool ok_ = false;
};

// The staged machine: the windowless source in the model's folder, a network scanner, and a
// colour A4 picture with detail in every pixel on the glass.
winplat::FreshRoot& Machine() {
  static winplat::FreshRoot* root = [] {
    auto* r = new winplat::FreshRoot(true);
    std::filesystem::copy_file(BENCH_HEADLESS_DS, r->host("Windows/twain_32/VL7700/VL7700TW.ds"),
                               std::filesystem::copy_options::overwrite_existing);
    simscanner::StageNetworkScanners({u"10.0.0.5"});
    std::string pnm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    pnm.reserve(pnm.size() + static_cast<size_t>(kPageBytes));
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        pnm.push_back(static_cast<char>((x * 7 + y * 13) ^ (x * y >> 3)));
        pnm.push_back(static_cast<char>(x + y));
        pnm.push_back(static_cast<char>(255 - y));
      }
    std::ofstream(r->host("glass.pnm"), std::ios::binary) << pnm;
    simscanner::StageGlass(u"C:\\glass.pnm", kDpi);
    return r;
  }();
  return *root;
}

void SetRate(benchmark::State& state) {
  state.counters["MB/s"] = benchmark::Counter(kPageBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<BYTE> a(static_cast<size_t>(kPageBytes), 1), b(a.size());
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// Each iteration: enable (not timed), the transfer that scans the page and hands it over, then
// the end of the batch and disable (not timed).
template <typename Transfer>
void RunTransfers(benchmark::State& state, Transfer transfer) {
  Machine();
  App app;
  if (!app.ok()) return state.SkipWithError("the source did not open");
  for (auto _ : state) {
    state.PauseTiming();
    if (!app.Enable()) return state.SkipWithError("the source did not enable");
    state.ResumeTiming();
    const bool done = transfer(app);
    state.PauseTiming();
    app.End();
    if (!done) return state.SkipWithError("the transfer failed");
    state.ResumeTiming();
  }
  SetRate(state);
}

void BM_NativeTransfer(benchmark::State& state) {
  RunTransfers(state, [](App& app) {
    TW_HANDLE h = nullptr;
    const bool done = app.Ds(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h) == TWRC_XFERDONE && h;
    if (h) GlobalFree(h);
    return done;
  });
}

void BM_MemoryTransfer(benchmark::State& state) {
  std::vector<BYTE> buffer;
  RunTransfers(state, [&](App& app) {
    TW_SETUPMEMXFER setup = {};
    if (app.Ds(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS) return false;
    buffer.resize(setup.Preferred);
    for (;;) {
      TW_IMAGEMEMXFER x = {};
      x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
      x.Memory.Length = setup.Preferred;
      x.Memory.TheMem = buffer.data();
      const TW_UINT16 rc = app.Ds(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      if (rc == TWRC_XFERDONE) return true;
      if (rc != TWRC_SUCCESS) return false;
    }
  });
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
// The scan runs on the source's threads and the simulated scanner's: timed by the wall clock, the
// CPU column counting every thread of the process; one pass first warms the caches.
BENCHMARK(BM_NativeTransfer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinWarmUpTime(0.1)->MinTime(1.0);
BENCHMARK(BM_MemoryTransfer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinWarmUpTime(0.1)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Wall-clock time: the scan runs on the source's threads and the simulated scanner's.
  const double copy = reporter.RealTime("BM_Memcpy");
  if (copy <= 0) return 0;
  std::printf("\n%-36s %10s %16s\n", "A4 colour page at 300 dpi", "MB/s", "this / memcpy");
  std::printf("%-36s %10.0f %16s\n", "memcpy of the page's bytes", kPageBytes / copy / 1e6, "1.00");
  for (const char* name : {"BM_NativeTransfer", "BM_MemoryTransfer"}) {
    const double t = reporter.RealTime(name);
    if (t > 0) std::printf("%-36s %10.0f %16.3f\n", name + 3, kPageBytes / t / 1e6, copy / t);
  }
  return 0;
}
