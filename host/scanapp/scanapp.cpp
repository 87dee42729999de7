// scanapp, a scanning application written as a TWAIN 1.x program: a hidden main window whose
// loop hands every message to the source (MSG_PROCESSEVENT) first. It opens the source manager,
// picks a source by product name, sets the capabilities its options name, enables the source
// and answers its notifications until the pages wanted are done or the source asks to be closed.
// Each TWAIN call goes to <out>\scanapp.log with its return code and, when it failed, the
// condition code. Each page is transferred by the mechanism --xfermech names (0 native, 1
// memory, in buffers of --membuf bytes or the source's preferred size; 2 file, to
// <out>\page<N>.bmp) and written to <out>\page<N>.png (colour as RGB, grey and black-and-white
// as grey); the log records its image information, each memory block's fields and code, and the
// pending count after it.
//
// With --appmode 1 it is the maker's own scanning application: it sets CAP_APP_MODE (and
// CAP_SKIP_SCAN_ADJUST with --skipadjust 1), logs the source window's title each time the source
// posts WM_DS_APPTITLE, and writes each page where the source's saved-image settings
// (imgSaveSettings.dat) say: "<folder>\<name>.png" or ".bmp"; any other recorded type is written
// as PNG under the same name with ".png", the recorded type noted in the log. After each page of
// a flatbed merge scan or an ID-card scan it asks the source's merge or ID-card flag, whose TRUE
// means that another page of the series comes. It never opens an image, a folder or a mail
// program, whatever the settings ask.
//
// With --script FILE a person works the source's windows in this process: the test user takes
// the file's steps, one a line, those outside a modal dialog between the messages of the loop,
// the others inside the dialog's own loop (a merge prompt, a manual two-sided wait). Steps:
//   wait CLASS [TITLE]   a top-level window ("#32770" for a dialog), which becomes the current one
//   find ID              a control of the current window
//   click ID / close / expect ID TEXT / check ID STATE / pick ID INDEX / answer BUTTON
//   fault NAME VALUE     a fault of the simulated scanner ([Faults] of its state file)
//   start                the Start key of the simulated scanner's panel
//   later SECONDS        the person takes that long before the next step: the clock moves on
// A wait for a window lasts a minute (a loaded machine may take that long to bring it up); a modal
// dialog idle with no step left is given up after 15 seconds. A failed step ends the loop (the source is disabled and closed); the
// log ends with "script: finished" or "script: <error>" for each error.
//
//   scanapp [--source NAME] [--pixeltype N] [--resolution DPI] [--units N] [--frame L,T,R,B]
//           [--size TWSS] [--xfermech N] [--feeder 0|1] [--duplex 0|1] [--membuf BYTES]
//           [--appmode 0|1] [--skipadjust 0|1] [--showui 0|1] [--pages N] [--out FOLDER] [--stay]
//           [--drive scan|preview|adjusted] [--shot FILE] [--script FILE]
//
// --drive has a person work the source's window (with --showui 1): "scan" picks colour, 150 dpi
// and A4 on the basic page and presses Scan; "preview" presses Preview, waits for the picture
// and closes the window; "adjusted" previews, then on the advanced page sets a gamma of 2.0 and
// a tone curve in their dialogs before it closes the window. --shot saves a PNG of the window (a host path) before Scan, or once the
// preview (adjusted or not) shows. "dialogs" opens each dialog of the window in turn (About,
// Details, Port, then on the advanced page Border, Brightness/Contrast, Gamma, Histogram and Tone
// curve) and closes it as it came, and with --shot naming a host folder saves window.png,
// advanced.png and a PNG of each dialog there (about.png, details.png, ...); then it closes the
// window.
//
// --stay keeps the source enabled until the process is ended. Exit code: 0 when the source was
// opened, enabled and closed again; 2 when no source could be opened; 3 when enabling failed.
#include <windows.h>
#include <shellapi.h>
#include <twain.h>
#include <winplat/testuser.h>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <winplat/clock.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include "bitmappng.h"
#include "capability.h"
#include "imgsavesettings.h"
#include "modelini.h"
#include "mainuidlg.h"
#include "twrc.h"

#include "simscanner.h"

namespace {

struct Options {
  std::string source;
  int pixelType = -1, resolution = -1, units = -1, size = -1, xferMech = -1, feeder = -1, duplex = -1, appMode = -1,
      skipAdjust = -1;
  long memBuf = -1;
  bool frameSet = false;
  float frame[4] = {};
  bool showUI = false;
  int pages = 1;
  std::u16string out = u"C:\\Windows\\Temp";
  std::u16string script;
  bool stay = false;
  std::string drive, shot;
};

std::string Narrow(const char16_t* s) {
  std::string r;
  for (; *s; ++s) r += static_cast<char>(*s < 0x80 ? *s : '?');
  return r;
}

// Text for the log: UTF-8.
std::string Utf8(const char16_t* s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string r(static_cast<size_t>(n), 0);
  WideCharToMultiByte(CP_UTF8, 0, s, -1, r.data(), n, nullptr, nullptr);
  r.resize(static_cast<size_t>(n - 1));
  return r;
}

bool Parse(Options* o) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return false;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    const std::string a = Narrow(argv[i]);
    if (a == "--stay") {
      o->stay = true;
      continue;
    }
    if (i + 1 >= argc) {
      ok = false;
      break;
    }
    const std::string v = Narrow(argv[++i]);
    const int n = std::atoi(v.c_str());
    if (a == "--source") o->source = v;
    else if (a == "--pixeltype") o->pixelType = n;
    else if (a == "--resolution") o->resolution = n;
    else if (a == "--units") o->units = n;
    else if (a == "--size") o->size = n;
    else if (a == "--xfermech") o->xferMech = n;
    else if (a == "--feeder") o->feeder = n;
    else if (a == "--duplex") o->duplex = n;
    else if (a == "--appmode") o->appMode = n;
    else if (a == "--skipadjust") o->skipAdjust = n;
    else if (a == "--membuf") o->memBuf = std::atol(v.c_str());
    else if (a == "--showui") o->showUI = n != 0;
    else if (a == "--pages") o->pages = n;
    else if (a == "--out") o->out = argv[i];
    else if (a == "--drive") o->drive = v;
    else if (a == "--shot") o->shot = v;

    else if (a == "--script") o->script = argv[i];
    else if (a == "--frame") o->frameSet = std::sscanf(v.c_str(), "%f,%f,%f,%f", &o->frame[0], &o->frame[1], &o->frame[2], &o->frame[3]) == 4;
    else ok = false;
  }
  LocalFree(argv);
  return ok;
}

namespace tu = winplat::testuser;

// The file's bytes; empty when it cannot be read.
std::string ReadTextFile(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
  CloseHandle(f);
  return text;
}

std::u16string Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (n <= 1) return {};
  std::u16string r(static_cast<size_t>(n), 0);
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, r.data(), n);
  r.resize(static_cast<size_t>(n - 1));
  return r;
}

// The steps of a script file (see the top of this file); false with the line that could not be
// read in *error.
bool ParseScript(const std::string& text, tu::Script* script, std::string* error) {
  constexpr DWORD kWait = 60000;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb) || verb[0] == '#') continue;
    // The rest of the line after one more word, for texts with spaces.
    const auto rest = [&words] {
      std::string r;
      std::getline(words >> std::ws, r);
      return r;
    };
    std::string word;
    int id = 0, value = 0;
    if (verb == "wait" && (words >> word)) {
      script->wait_for(tu::Query(Wide(word), Wide(rest())), kWait);
    } else if (verb == "find" && (words >> id)) {
      script->wait_for(tu::Query(u"", u"", id), kWait);
    } else if (verb == "click" && (words >> id)) {
      script->click(id);
    } else if (verb == "close") {
      script->close();
    } else if (verb == "expect" && (words >> id)) {
      script->expect_text(id, Wide(rest()));
    } else if (verb == "check" && (words >> id >> value)) {
      script->expect_check(id, value);
    } else if (verb == "pick" && (words >> id >> value)) {
      script->pick(id, value);
    } else if (verb == "answer" && (words >> value)) {
      script->answer_message_box(value, kWait);
    } else if (verb == "fault" && (words >> word >> value)) {
      const std::u16string name = Wide(word);
      script->then(line, [name, value](HWND) {
        simscanner::SetFault(name.c_str(), value);
        return true;
      });
    } else if (verb == "later" && (words >> value) && value > 0) {
      // The clock moves on as if the person took that long, without the test waiting for it.
      const uint64_t ms = static_cast<uint64_t>(value) * 1000;
      script->then(line, [ms](HWND) {
        winplat::use_virtual_clock();
        winplat::advance_clock(ms);
        winplat::use_real_clock();
        return true;
      });
    } else if (verb == "start") {
      script->then(line, [](HWND) {
        simscanner::PressStart();
        return true;
      });
    } else {
      *error = line;
      return false;
    }
  }
  return true;
}

// A page's pixels, top row first: RGB, or grey for grey and black-and-white pages.
struct PageImage {
  int width = 0, height = 0, channels = 0;
  LONG pixelsPerMetre = 0;
  std::vector<BYTE> px;
};

class Scanner {
 public:
  explicit Scanner(const Options& o) : opt_(o) {
    const std::u16string path = o.out + u"\\scanapp.log";
    log_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    app_.Version.MajorNum = 1;
    app_.Version.Language = TWLG_USA;
    app_.Version.Country = TWCY_USA;
    app_.ProtocolMajor = TWON_PROTOCOLMAJOR;
    app_.ProtocolMinor = TWON_PROTOCOLMINOR;
    app_.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(app_.ProductName, "scanapp");
  }
  ~Scanner() {
    if (log_ != INVALID_HANDLE_VALUE) CloseHandle(log_);
  }

  int Run() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"ScanAppMain";
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, u"ScanAppMain", u"scanapp", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                            nullptr, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    HMODULE dsm = LoadLibraryW(u"TWAIN_32.DLL");
    entry_ = dsm ? reinterpret_cast<DSMENTRYPROC>(GetProcAddress(dsm, "DSM_Entry")) : nullptr;
    if (!entry_) {
      Log("no source manager\n");
      return 2;
    }
    int result = 2;
    if (Manager(DAT_PARENT, MSG_OPENDSM, &hwnd_, "DAT_PARENT MSG_OPENDSM") == TWRC_SUCCESS) {
      result = Session();
      Manager(DAT_PARENT, MSG_CLOSEDSM, &hwnd_, "DAT_PARENT MSG_CLOSEDSM");
    }
    FreeLibrary(dsm);
    DestroyWindow(hwnd_);
    return result;
  }

 private:
  static LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Scanner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_DS_APPTITLE && self) {
      self->LogTitle();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  // The source's window, found by its class, says what it now shows in its title.
  void LogTitle() {
    WCHAR title[256] = {};
    const HWND window = FindWindowW(kMainWindowClass, nullptr);
    if (window) GetWindowTextW(window, title, ARRAYSIZE(title));
    Log((window ? "WM_DS_APPTITLE: title \"" + Utf8(title) + "\"\n" : std::string("WM_DS_APPTITLE: no window\n")).c_str());
  }

  void Log(const char* text) {
    DWORD done = 0;
    if (log_ != INVALID_HANDLE_VALUE) WriteFile(log_, text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
  }
  void LogCall(const char* what, TW_UINT16 rc, TW_UINT16 cc) {
    char line[200];
    std::snprintf(line, sizeof line, "%s -> TWRC %u TWCC %u\n", what, rc, cc);
    Log(line);
  }
  TW_UINT16 Status(pTW_IDENTITY dest) {
    TW_STATUS s = {};
    entry_(&app_, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &s);
    return s.ConditionCode;
  }
  TW_UINT16 Manager(TW_UINT16 dat, TW_UINT16 msg, void* data, const char* what) {
    const TW_UINT16 rc = entry_(&app_, nullptr, DG_CONTROL, dat, msg, data);
    LogCall(what, rc, rc == TWRC_FAILURE ? Status(nullptr) : TWCC_SUCCESS);
    return rc;
  }
  TW_UINT16 Ds(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data, const char* what) {
    const TW_UINT16 rc = entry_(&app_, &src_, dg, dat, msg, data);
    if (what) LogCall(what, rc, rc == TWRC_FAILURE ? Status(&src_) : TWCC_SUCCESS);
    return rc;
  }

  bool FindSource() {
    if (opt_.source.empty()) return Manager(DAT_IDENTITY, MSG_GETDEFAULT, &src_, "DAT_IDENTITY MSG_GETDEFAULT") == 0;
    TW_UINT16 rc = Manager(DAT_IDENTITY, MSG_GETFIRST, &src_, "DAT_IDENTITY MSG_GETFIRST");
    while (rc == TWRC_SUCCESS) {
      if (opt_.source == src_.ProductName) return true;
      rc = Manager(DAT_IDENTITY, MSG_GETNEXT, &src_, "DAT_IDENTITY MSG_GETNEXT");
    }
    Log("source not found\n");
    return false;
  }

  void SetOne(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item, const char* what) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
    if (!h) return;
    BYTE* p = static_cast<BYTE*>(GlobalLock(h));
    TwStore<TW_UINT16>(p, type);
    TwStore<TW_UINT32>(p + offsetof(TW_ONEVALUE, Item), item);
    GlobalUnlock(h);
    TW_CAPABILITY c = {cap, TWON_ONEVALUE, nullptr};
    TwStore(reinterpret_cast<BYTE*>(&c) + offsetof(TW_CAPABILITY, hContainer), static_cast<TW_HANDLE>(h));
    Ds(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c, what);
    GlobalFree(h);
  }
  static TW_UINT32 Fix(float v) {
    const TW_INT32 raw = static_cast<TW_INT32>(v * 65536.0f + (v < 0 ? -0.5f : 0.5f));
    TW_FIX32 f = {static_cast<TW_INT16>(raw >> 16), static_cast<TW_UINT16>(raw & 0xFFFF)};
    return TwLoad<TW_UINT32>(&f);
  }

  void Negotiate() {
    if (opt_.appMode >= 0) SetOne(CAP_APP_MODE, TWTY_BOOL, opt_.appMode, "CAP_APP_MODE MSG_SET");
    if (opt_.skipAdjust >= 0) SetOne(CAP_SKIP_SCAN_ADJUST, TWTY_BOOL, opt_.skipAdjust, "CAP_SKIP_SCAN_ADJUST MSG_SET");
    if (opt_.units >= 0) SetOne(ICAP_UNITS, TWTY_UINT16, opt_.units, "ICAP_UNITS MSG_SET");
    if (opt_.pixelType >= 0) SetOne(ICAP_PIXELTYPE, TWTY_UINT16, opt_.pixelType, "ICAP_PIXELTYPE MSG_SET");
    if (opt_.resolution >= 0) {
      SetOne(ICAP_XRESOLUTION, TWTY_FIX32, Fix(static_cast<float>(opt_.resolution)), "ICAP_XRESOLUTION MSG_SET");
      SetOne(ICAP_YRESOLUTION, TWTY_FIX32, Fix(static_cast<float>(opt_.resolution)), "ICAP_YRESOLUTION MSG_SET");
    }
    if (opt_.size >= 0) SetOne(ICAP_SUPPORTEDSIZES, TWTY_UINT16, opt_.size, "ICAP_SUPPORTEDSIZES MSG_SET");
    if (opt_.frameSet) {
      TW_IMAGELAYOUT layout = {};
      TwStore(&layout.Frame.Left, Fix(opt_.frame[0]));
      TwStore(&layout.Frame.Top, Fix(opt_.frame[1]));
      TwStore(&layout.Frame.Right, Fix(opt_.frame[2]));
      TwStore(&layout.Frame.Bottom, Fix(opt_.frame[3]));
      Ds(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout, "DAT_IMAGELAYOUT MSG_SET");
    }
    if (opt_.xferMech >= 0) SetOne(ICAP_XFERMECH, TWTY_UINT16, opt_.xferMech, "ICAP_XFERMECH MSG_SET");
    if (opt_.feeder >= 0) SetOne(CAP_FEEDERENABLED, TWTY_BOOL, opt_.feeder, "CAP_FEEDERENABLED MSG_SET");
    if (opt_.duplex >= 0) SetOne(CAP_DUPLEXENABLED, TWTY_BOOL, opt_.duplex, "CAP_DUPLEXENABLED MSG_SET");
    if (opt_.memBuf >= 0) {
      TW_SETUPMEMXFER mem = {};
      Ds(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &mem, "DAT_SETUPMEMXFER MSG_GET");
    }
  }

  std::u16string PagePath(const char16_t* extension) const {
    WCHAR name[32] = {};
    wsprintfW(name, u"\\page%d.%s", pages_ + 1, extension);
    return opt_.out + name;
  }
  bool WriteFile_(const std::u16string& path, const void* data, size_t size) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const bool ok = WriteFile(f, data, static_cast<DWORD>(size), &done, nullptr) && done == size;
    CloseHandle(f);
    return ok;
  }
  // The saved-image settings of the source's model: the source's module names the model file
  // that places them, so the model is taken from the module the source manager loaded.
  void LoadSettings(ImgSaveSettings* s) {
    if (!g_hInstance) g_hInstance = SourceModule();
    if (!LoadImgSaveSettings(s)) Log("no saved-image settings: the defaults\n");
    savedRead_ = true;
  }
  static HMODULE SourceModule() {
    WCHAR windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    const std::u16string root = std::u16string(windows) + u"\\twain_32\\";
    WIN32_FIND_DATAW folder;
    HANDLE folders = FindFirstFileW((root + u"*").c_str(), &folder);
    HMODULE found = nullptr;
    for (BOOL more = folders != INVALID_HANDLE_VALUE; more && !found; more = FindNextFileW(folders, &folder)) {
      if (!(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || folder.cFileName[0] == u'.') continue;
      const std::u16string dir = root + folder.cFileName + u"\\";
      WIN32_FIND_DATAW file;
      HANDLE files = FindFirstFileW((dir + u"*.ds").c_str(), &file);
      for (BOOL f = files != INVALID_HANDLE_VALUE; f && !found; f = FindNextFileW(files, &file))
        found = GetModuleHandleW((dir + file.cFileName).c_str());
      if (files != INVALID_HANDLE_VALUE) FindClose(files);
    }
    if (folders != INVALID_HANDLE_VALUE) FindClose(folders);
    return found;
  }
  // A DIB (header and colour table at dib, the rows pixelOffset bytes in) as the page's pixels.
  // Every size is checked against the bytes the source handed over.
  bool Decode(const BYTE* dib, size_t size, size_t pixelOffset, PageImage* image) {
    BITMAPINFOHEADER h;
    if (size < sizeof h) return Log("page: no bitmap header\n"), false;
    std::memcpy(&h, dib, sizeof h);
    const int bits = h.biBitCount;
    const long long width = h.biWidth, height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    const size_t colours = bits == 24 ? 0 : h.biClrUsed ? h.biClrUsed : size_t{1} << (bits == 1 ? 1 : 8);
    if (h.biSize < sizeof h || h.biCompression != BI_RGB || (bits != 1 && bits != 8 && bits != 24) || width <= 0 ||
        height <= 0 || width > 1000000 || height > 1000000 || colours > 256 || h.biSize + 4 * colours > pixelOffset)
      return Log("page: bitmap not understood\n"), false;
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    if (pixelOffset > size || (size - pixelOffset) / stride < static_cast<size_t>(height))
      return Log("page: bitmap shorter than its header says\n"), false;
    const BYTE* table = dib + h.biSize;
    bool grey = true;
    for (size_t i = 0; i < colours; ++i) grey = grey && table[4 * i] == table[4 * i + 1] && table[4 * i] == table[4 * i + 2];
    const int channels = bits == 24 || !grey ? 3 : 1;
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->channels = channels;
    image->pixelsPerMetre = h.biXPelsPerMeter;
    image->px.assign(static_cast<size_t>(width) * channels * height, 0);
    for (long long y = 0; y < height; ++y) {
      const BYTE* row = dib + pixelOffset + static_cast<size_t>(h.biHeight < 0 ? y : height - 1 - y) * stride;
      BYTE* out = &image->px[static_cast<size_t>(y * width * channels)];
      for (long long x = 0; x < width; ++x, out += channels) {
        if (bits == 24) {
          out[0] = row[3 * x + 2], out[1] = row[3 * x + 1], out[2] = row[3 * x];
          continue;
        }
        const size_t index = bits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
        const BYTE* entry = index < colours ? table + 4 * index : nullptr;
        for (int c = 0; c < channels; ++c) out[c] = entry ? entry[2 - c] : 0;  // B, G, R in the table
      }
    }
    return true;
  }
  bool WritePng(const PageImage& page, const std::u16string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(page.width);
    image.height = static_cast<png_uint_32>(page.height);
    image.format = page.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    png_alloc_size_t bytes = 0;
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, page.px.data(), 0, nullptr))
      return Log("page: PNG not written\n"), false;
    std::vector<BYTE> png(bytes);
    if (!png_image_write_to_memory(&image, png.data(), &bytes, 0, page.px.data(), 0, nullptr))
      return Log("page: PNG not written\n"), false;
    return WriteFile_(path, png.data(), bytes);
  }
  bool WriteBmp(const PageImage& page, const std::u16string& path) {
    bitmappng::Pixels pixels;
    pixels.width = page.width;
    pixels.height = page.height;
    pixels.px.reserve(static_cast<size_t>(page.width) * page.height);
    for (size_t i = 0; i < page.px.size(); i += page.channels) {
      const uint32_t r = page.px[i], g = page.px[i + (page.channels == 3 ? 1 : 0)], b = page.px[i + (page.channels == 3 ? 2 : 0)];
      pixels.px.push_back(r << 16 | g << 8 | b);
    }
    const std::vector<uint8_t> bmp = bitmappng::EncodeBmp(pixels, page.pixelsPerMetre);
    return !bmp.empty() && WriteFile_(path, bmp.data(), bmp.size());
  }
  // The page where it goes: in APP mode where the saved-image settings say, else <out>\page<N>.png.
  void Save(const BYTE* dib, size_t size, size_t pixelOffset) {
    PageImage image;
    if (!Decode(dib, size, pixelOffset, &image)) return;
    if (opt_.appMode != 1) {
      WritePng(image, PagePath(u"png"));
      return;
    }
    ImgSaveSettings& s = saved_;
    LoadSettings(&s);
    const std::string page = "page " + std::to_string(pages_ + 1);
    const bool bmp = lstrcmpiW(s.szFileType, u"bmp") == 0;
    const std::u16string stem = std::u16string(s.szSavePath) + u"\\" + s.szFileName, extension = bmp ? u".bmp" : u".png";
    std::u16string path = stem + extension;
    if (!bmp && lstrcmpiW(s.szFileType, u"png") != 0)
      Log((page + ": type \"" + Utf8(s.szFileType) + "\" written as PNG\n").c_str());
    // A name already taken (the pages of one merged document share theirs) gets the page's number.
    for (int n = 2; GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && n < 10000; ++n) {
      WCHAR number[16];
      wsprintfW(number, u"-%d", n);
      path = stem + number + extension;
    }
    const bool written = bmp ? WriteBmp(image, path) : WritePng(image, path);
    Log((page + (written ? ": saved " : ": not saved ") + Utf8(path.c_str()) +
         " (open image " + std::to_string(s.bOpenImage) + ", open folder " + std::to_string(s.bOpenFolder) +
         ", save to " + std::to_string(s.nSaveTo) + ": nothing opened)\n").c_str());
  }
  // A packed DIB: its rows follow the colour table.
  void WritePackedDib(const BYTE* dib, size_t size) {
    BITMAPINFOHEADER h;
    if (size < sizeof h) return Log("page: no bitmap header\n");
    std::memcpy(&h, dib, sizeof h);
    const size_t colours = h.biBitCount == 24 ? 0 : h.biClrUsed ? h.biClrUsed : size_t{1} << (h.biBitCount == 1 ? 1 : 8);
    Save(dib, size, static_cast<size_t>(h.biSize) + 4 * std::min<size_t>(colours, 256));
  }
  void Native() {
    TW_HANDLE h = nullptr;
    if (Ds(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h, "DAT_IMAGENATIVEXFER MSG_GET") != TWRC_XFERDONE || !h) return;
    if (const BYTE* dib = static_cast<const BYTE*>(GlobalLock(h))) {
      WritePackedDib(dib, GlobalSize(h));
      GlobalUnlock(h);
    }
    GlobalFree(h);
  }
  void File() {
    TW_SETUPFILEXFER setup = {};
    const std::u16string bmp = PagePath(u"bmp");
    const std::string path = Narrow(bmp.c_str());
    std::snprintf(setup.FileName, sizeof setup.FileName, "%s", path.c_str());
    setup.Format = TWFF_BMP;
    Ds(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup, "DAT_SETUPFILEXFER MSG_SET");
    if (Ds(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr, "DAT_IMAGEFILEXFER MSG_GET") != TWRC_XFERDONE) return;
    // The BMP file the source wrote: its file header, then the DIB.
    HANDLE f = CreateFileW(bmp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return Log("page: no BMP file\n");
    LARGE_INTEGER size = {};
    std::vector<BYTE> bytes;
    if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < (1ll << 31)) {
      bytes.resize(static_cast<size_t>(size.QuadPart));
      DWORD got = 0;
      if (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) bytes.clear();
    }
    CloseHandle(f);
    BITMAPFILEHEADER head = {};
    if (bytes.size() < sizeof head) return Log("page: BMP file not read\n");
    std::memcpy(&head, bytes.data(), sizeof head);
    const WORD type = head.bfType;
    const DWORD offBits = head.bfOffBits;
    if (type != 0x4D42 || offBits < sizeof head) return Log("page: not a BMP file\n");
    Save(bytes.data() + sizeof head, bytes.size() - sizeof head, offBits - sizeof head);
  }
  // Memory blocks gathered into a bottom-up DIB of the page the information described.
  void Memory(const TW_IMAGEINFO& info) {
    TW_SETUPMEMXFER setup = {};
    Ds(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup, "DAT_SETUPMEMXFER MSG_GET");
    const TW_UINT32 length = opt_.memBuf > 0 ? static_cast<TW_UINT32>(opt_.memBuf) : setup.Preferred;
    const int bits = info.BitsPerPixel, width = info.ImageWidth, height = info.ImageLength;
    if (length == 0 || width <= 0 || height <= 0 || (bits != 1 && bits != 8 && bits != 24)) return;
    const size_t rowBytes = (static_cast<size_t>(width) * bits + 7) / 8, stride = (rowBytes + 3) / 4 * 4;
    const size_t colours = bits == 24 ? 0 : size_t{1} << bits, header = sizeof(BITMAPINFOHEADER) + 4 * colours;
    std::vector<BYTE> dib(header + stride * height, 0);
    const LONG perMetre = static_cast<LONG>(info.XResolution.Whole * 1000 / 25.4);
    BITMAPINFOHEADER h = {sizeof h, width, height, 1, static_cast<WORD>(bits), BI_RGB,
                          static_cast<DWORD>(stride * height), perMetre, perMetre, static_cast<DWORD>(colours), 0};
    std::memcpy(dib.data(), &h, sizeof h);
    for (size_t i = 0; i < colours; ++i) {
      const BYTE v = static_cast<BYTE>(colours == 2 ? i * 255 : i);
      const BYTE entry[4] = {v, v, v, 0};
      std::memcpy(&dib[sizeof h + 4 * i], entry, 4);
    }
    std::vector<BYTE> buffer(length);
    for (TW_UINT16 rc = TWRC_SUCCESS; rc == TWRC_SUCCESS;) {
      TW_IMAGEMEMXFER x = {};
      x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
      x.Memory.Length = length;
      TwStore(reinterpret_cast<BYTE*>(&x.Memory) + offsetof(TW_MEMORY, TheMem), static_cast<TW_MEMREF>(buffer.data()));
      rc = Ds(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x, "DAT_IMAGEMEMXFER MSG_GET");
      if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
      const TW_UINT32 perRow = x.BytesPerRow, rows = x.Rows, xOffset = x.XOffset, yOffset = x.YOffset,
                      written = x.BytesWritten, columns = x.Columns;
      char line[160];
      std::snprintf(line, sizeof line,
                    "block: compression %u bytesperrow %u columns %u rows %u x %u y %u written %u code %u\n",
                    x.Compression, perRow, columns, rows, xOffset, yOffset, written, rc);
      Log(line);
      // Whole rows, or a piece of one row from its pixel offset; nothing outside the page.
      const size_t firstByte = perRow >= rowBytes ? 0 : static_cast<size_t>(xOffset) * bits / 8;
      for (TW_UINT32 r = 0; r < rows && written <= length; ++r) {
        const size_t y = static_cast<size_t>(yOffset) + r, n = std::min<size_t>(perRow, rowBytes - std::min(rowBytes, firstByte));
        if (y >= static_cast<size_t>(height) || static_cast<size_t>(r) * perRow + n > length) break;
        std::memcpy(&dib[header + (height - 1 - y) * stride + firstByte], &buffer[static_cast<size_t>(r) * perRow], n);
      }
    }
    if (bits == 24)
      for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        for (size_t i = 0; i + 2 < rowBytes; i += 3) std::swap(dib[header + y * stride + i], dib[header + y * stride + i + 2]);
    WritePackedDib(dib.data(), dib.size());
  }

  // One ready page: its information, its transfer, then the end of its transfer.
  bool Page() {
    seriesNext_ = false;
    saved_ = ImgSaveSettings{};
    savedRead_ = false;
    TW_IMAGEINFO info = {};
    if (Ds(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info, "DAT_IMAGEINFO MSG_GET") == TWRC_SUCCESS) {
      char line[160];
      std::snprintf(line, sizeof line, "page %d: %d x %d, %d bits, pixel type %d, %d x %d dpi, %d samples\n",
                    pages_ + 1, info.ImageWidth, info.ImageLength, info.BitsPerPixel, info.PixelType,
                    info.XResolution.Whole, info.YResolution.Whole, info.SamplesPerPixel);
      Log(line);
      if (opt_.xferMech == 1)
        Memory(info);
      else if (opt_.xferMech == 2)
        File();
      else if (opt_.xferMech == 0)
        Native();
    }
    if (opt_.appMode == 1 && !savedRead_) LoadSettings(&saved_);
    ++pages_;
    TW_PENDINGXFERS pending = {};
    Ds(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending, "DAT_PENDINGXFERS MSG_ENDXFER");
    char line[48];
    std::snprintf(line, sizeof line, "pending %u\n", pending.Count);
    Log(line);
    nextPending_ = pending.Count != 0 && pages_ < opt_.pages;
    // Pages beyond those wanted are given up, back to state 5.
    if (pending.Count != 0 && !nextPending_) Ds(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending, "DAT_PENDINGXFERS MSG_RESET");
    seriesNext_ = pending.Count == 0 && SeriesGoesOn();
    return seriesNext_ || nextPending_;
  }

  // APP mode, after a page of a flatbed merge or ID-card scan: the source's flag, whose TRUE
  // means that the source scans the series' next page (its dialog asked the user).
  bool SeriesGoesOn() {
    if (opt_.appMode != 1) return false;
    const ImgSaveSettings& s = saved_;
    if (s.nDocSource != 0) return false;
    if (s.bMergeScan) return Flag(CAP_SHOW_MERGE_SCAN_DIALOG_FLAG, "CAP_SHOW_MERGE_SCAN_DIALOG_FLAG", "merge");
    if (s.bIDCardScan) return Flag(CAP_SHOW_IDCARD_SCAN_DIALOG_FLAG, "CAP_SHOW_IDCARD_SCAN_DIALOG_FLAG", "id card");
    return false;
  }
  bool Flag(TW_UINT16 cap, const std::string& name, const char* series) {
    TW_CAPABILITY c = {cap, TWON_ONEVALUE, nullptr};
    if (Ds(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &c, (name + " MSG_GET").c_str()) != TWRC_SUCCESS) return false;
    const HGLOBAL h = static_cast<HGLOBAL>(TwLoad<TW_HANDLE>(reinterpret_cast<BYTE*>(&c) + offsetof(TW_CAPABILITY, hContainer)));
    TW_UINT32 value = 0;
    const BYTE* p = h ? static_cast<const BYTE*>(GlobalLock(h)) : nullptr;
    if (p && c.ConType == TWON_ONEVALUE && GlobalSize(h) >= sizeof(TW_ONEVALUE))
      value = TwLoad<TW_UINT32>(p + offsetof(TW_ONEVALUE, Item)) & 0xFFFF;
    if (p) GlobalUnlock(h);
    if (h) GlobalFree(h);
    Log((std::string(series) + ": next page " + std::to_string(value) + "\n").c_str());
    return value != 0;
  }

  // The next message; with a script its steps are taken while none waits (a timer due again
  // before the queue ran dry waits for the person's turn, as paints and timers wait for input).
  bool NextMessage(MSG* msg) {
    if (!person_) return GetMessageW(msg, nullptr, 0, 0) > 0;
    for (;;) {
      if (turns_.next(msg)) return msg->message != WM_QUIT;
      turns_.turn_taken();
      // A failed step leaves nobody at the window.
      if (!person_->errors().empty()) return false;
      if (person_->step()) continue;
      MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  }

  void Loop() {
    MSG msg;
    bool going = true;
    while (going && NextMessage(&msg)) {
      TW_EVENT ev = {&msg, MSG_NULL};
      if (Ds(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev, nullptr) == TWRC_DSEVENT) {
        char line[64];
        std::snprintf(line, sizeof line, "DAT_EVENT MSG_PROCESSEVENT -> TWRC_DSEVENT 0x%04x\n", ev.TWMessage);
        Log(line);
        if (ev.TWMessage == MSG_XFERREADY) {
          // The pages of a batch follow one another without a notification of their own.
          bool next = Page();
          while (next && nextPending_) next = Page();
          going = next || opt_.stay;
        } else if (ev.TWMessage == MSG_CLOSEDSREQ && seriesNext_) {
          // The batch that just ended asked for the close before the series' flag said that
          // another page comes.
          seriesNext_ = false;
          Log("close request passed over: the series' next page comes\n");
        } else if (ev.TWMessage == MSG_CLOSEDSREQ || ev.TWMessage == MSG_CLOSEDSOK) {
          going = opt_.stay;
        }
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (opt_.showUI && !opt_.drive.empty() && msg.hwnd == hwnd_ && msg.message == WM_TIMER) Drive();
    }
  }

  // The source's window: its own class in APP mode, else a dialog with the Scan button.
  static HWND SourceWindow() {
    if (HWND app = FindWindowW(kMainWindowClass, nullptr)) return app;
    for (HWND w = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); w; w = FindWindowExW(nullptr, w, u"#32770", nullptr))
      if (IsWindowVisible(w) && GetDlgItem(w, IDC_MAIN_SCAN)) return w;
    return nullptr;
  }
  // On the advanced page: a gamma of 2.0 in its dialog, then the tone curve that lightens the
  // middle tones, each shown on the preview as it is chosen.
  template <typename Control>
  void Adjust(const Control& control) {
    namespace tu = winplat::testuser;
    tu::click(control(IDC_MAIN_TAB_ADVANCED));
    const auto dialog = [&](int button, const char16_t* caption, const std::function<void(tu::Script&)>& steps) {
      tu::Script script;
      script.wait_for(tu::Query(u"#32770", caption));
      steps(script);
      script.click(IDC_ADJUST_CLOSE);
      tu::ScriptRun run(script);
      const bool clicked = tu::click(control(button));
      Log(clicked && run.finished() && run.errors().empty() ? "drive: adjusted\n" : "drive: not adjusted\n");
    };
    dialog(IDC_ADV_GAMMA, u"Gamma/Threshold", [](tu::Script& s) { s.move_slider(IDC_GAMMA_SLIDER, 20); });
    dialog(IDC_ADV_CURVE, u"Tone curve", [](tu::Script& s) { s.pick(IDC_CURVE_PRESET, 2); });
  }
  // Saves a picture of a window as <--shot folder>/<name>.png.
  void SaveShot(HWND window, const char* name) {
    std::string error;
    HBITMAP image = winplat::window_image(window);
    const std::string file = opt_.shot + "/" + name + ".png";
    const bool saved = image && bitmappng::SaveBitmap(image, file, &error);
    if (image) DeleteObject(image);
    Log(saved ? ("drive: " + file + " saved\n").c_str() : ("drive: " + file + " not saved " + error + "\n").c_str());
  }
  // Each dialog of the window opened with its button, pictured once it shows (the window's own
  // dialog that is active then) and closed with its own close button.
  template <typename Control>
  void PictureDialogs(HWND window, const Control& control) {
    namespace tu = winplat::testuser;
    struct Dialog {
      const char* name;
      int button;
      int close;
    };
    const Dialog main[] = {{"about", IDC_MAIN_ABOUT, IDOK}, {"details", IDC_MAIN_DETAILS, IDOK},
                           {"port", IDC_MAIN_PORT, IDCANCEL}};
    const Dialog advanced[] = {{"border", IDC_ADV_BORDER, IDCANCEL},
                               {"brightness-contrast", IDC_ADV_BRIGHT_CONTRAST, IDC_ADJUST_CLOSE},
                               {"gamma", IDC_ADV_GAMMA, IDC_ADJUST_CLOSE},
                               {"histogram", IDC_ADV_HISTOGRAM, IDC_ADJUST_CLOSE},
                               {"tone-curve", IDC_ADV_CURVE, IDC_ADJUST_CLOSE}};
    const auto open = [&](const Dialog& d) {
      const HWND button = control(d.button);
      if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) {
        Log((std::string("drive: ") + d.name + " not offered\n").c_str());
        return;
      }
      tu::Script script;
      script.then(d.name, [&, d](HWND) {
        HWND dialog = GetActiveWindow();
        for (HWND h = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); (!dialog || dialog == window) && h;
             h = FindWindowExW(nullptr, h, u"#32770", nullptr))
          if (h != window && IsWindowVisible(h) && GetWindow(h, GW_OWNER) == window) dialog = h;
        if (!dialog || dialog == window) return false;
        SaveShot(dialog, d.name);
        return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(d.close, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(dialog, d.close))) != FALSE;
      });
      tu::ScriptRun run(script);
      tu::click(button);
      if (!run.finished() || !run.errors().empty()) Log((std::string("drive: ") + d.name + " not pictured\n").c_str());
    };
    SaveShot(window, "window");
    for (const Dialog& d : main) open(d);
    tu::click(control(IDC_MAIN_TAB_ADVANCED));
    tu::pump();
    SaveShot(window, "advanced");
    for (const Dialog& d : advanced) open(d);
  }
  // A person at the source's window, a step each time the loop runs once the window shows: the
  // basic page's choices and Scan, or Preview, then, once the preview is done, Close.
  void Drive() {
    namespace tu = winplat::testuser;
    const HWND window = SourceWindow();
    if (driveStep_ < 0 || !window || !IsWindowVisible(window)) return;
    const auto control = [window](int id) { return tu::find(tu::Query(u"", u"", id, window)); };
    const auto shoot = [&] {
      if (opt_.shot.empty()) return;
      std::string error;
      HBITMAP image = winplat::window_image(window);
      const bool saved = image && bitmappng::SaveBitmap(image, opt_.shot, &error);
      if (image) DeleteObject(image);
      Log(saved ? "drive: window saved\n" : ("drive: window not saved " + error + "\n").c_str());
    };
    const HWND preview = control(IDC_MAIN_PREVIEW);
    if (opt_.drive == "dialogs") {
      driveStep_ = -1;
      PictureDialogs(window, control);
      tu::click(control(IDC_MAIN_CLOSE));
    } else if (opt_.drive == "scan") {
      driveStep_ = -1;
      const bool picked = tu::pick(control(IDC_BASIC_COLOR), u"Color") && tu::pick(control(IDC_BASIC_RESOLUTION), u"150 dpi") &&
                          tu::pick(control(IDC_BASIC_SIZE), u"A4");
      Log(picked ? "drive: colour, 150 dpi, A4\n" : "drive: a choice of the basic page was not offered\n");
      shoot();
      Log(tu::click(control(IDC_MAIN_SCAN)) ? "drive: Scan pressed\n" : "drive: Scan not pressed\n");
    } else if (driveStep_ == 0) {
      driveStep_ = 1;
      Log(tu::click(preview) ? "drive: Preview pressed\n" : "drive: Preview not pressed\n");
    } else if (opt_.drive != "scan" && ++driveStep_ > 30 && preview && IsWindowEnabled(preview)) {
      // The window's buttons come back when the preview is done.
      driveStep_ = -1;
      if (opt_.drive == "adjusted") Adjust(control);
      shoot();
      tu::click(control(IDC_MAIN_CLOSE));
    }
    // The source's notifications wait in the source manager: the loop is woken to ask for them.
    PostMessageW(hwnd_, WM_NULL, 0, 0);
  }

  int Session() {
    if (!opt_.script.empty()) {
      tu::Script script;
      std::string error;
      if (!ParseScript(ReadTextFile(opt_.script), &script, &error)) {
        Log(("script: step not understood: " + error + "\n").c_str());
        return 1;
      }
      person_ = std::make_unique<tu::ScriptRun>(std::move(script), 15000);
    }
    const int result = Session_();
    if (person_) {
      for (const std::string& e : person_->errors()) Log(("script: " + e + "\n").c_str());
      if (person_->errors().empty()) Log(person_->finished() ? "script: finished\n" : "script: steps left\n");
      person_.reset();
    }
    return result;
  }

  int Session_() {
    if (!FindSource()) return 2;
    if (Manager(DAT_IDENTITY, MSG_OPENDS, &src_, "DAT_IDENTITY MSG_OPENDS") != TWRC_SUCCESS) return 2;
    Negotiate();
    TW_USERINTERFACE ui = {};
    ui.ShowUI = opt_.showUI;
    TwStore(reinterpret_cast<BYTE*>(&ui) + offsetof(TW_USERINTERFACE, hParent), static_cast<TW_HANDLE>(hwnd_));
    int result = 3;
    if (Ds(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui, "DAT_USERINTERFACE MSG_ENABLEDS") == TWRC_SUCCESS) {
      if (opt_.showUI && !opt_.drive.empty()) SetTimer(hwnd_, 1, 100, nullptr);
      if (opt_.stay || opt_.showUI || pages_ < opt_.pages) Loop();
      Ds(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui, "DAT_USERINTERFACE MSG_DISABLEDS");
      result = 0;
    }
    Manager(DAT_IDENTITY, MSG_CLOSEDS, &src_, "DAT_IDENTITY MSG_CLOSEDS");
    return result;
  }

  const Options& opt_;
  HANDLE log_ = INVALID_HANDLE_VALUE;
  HWND hwnd_ = nullptr;
  DSMENTRYPROC entry_ = nullptr;
  TW_IDENTITY app_ = {};
  TW_IDENTITY src_ = {};
  int pages_ = 0;
  ImgSaveSettings saved_ = {};  // APP mode: the saved-image settings read for the last page
  bool savedRead_ = false;
  bool seriesNext_ = false;  // the source said that the series' next page comes
  bool nextPending_ = false;  // the batch holds the next page wanted
  int driveStep_ = 0;  // --drive: ticks since the step began; -1 when the person is done

  std::unique_ptr<tu::ScriptRun> person_;  // --script: the person at the source's windows
  tu::MessageTurns turns_;                  // the person's turn among the messages
};

}  // namespace

int main() {
  Options o;
  if (!Parse(&o)) return 1;
  Scanner s(o);
  return s.Run();
}
