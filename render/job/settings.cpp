// The job settings of the render library, read once per job from the settings file beside the
// driver files: <driver files folder>\<driver prefix>CFG.ini.
#include <strsafe.h>

#include "sorterdc.h"

namespace {

// Stands when the settings file cannot be opened; it matches the "250" that TonerLimit uses for a
// missing key.
constexpr DWORD kTonerLimitDefault = 250;

// The JOBCONFIGURATION switches, bits 0 to 10 of the job-configuration word in this order.
constexpr LPCSTR kJobConfigKeys[] = {"BANDWEIGHT", "SYNCRONIZE", "PAGEEND",      "DUPLEX",
                                     "FACE",       "MIRROR",     "SECURITY",     "HWCOLLATE",
                                     "REMOVEPJL",  "HOSTUSERNAME", "COLORMATCHING"};

// A toner-limit text: only digits count, and only values strictly between 200 and 400 are kept
// (0 otherwise, which lets the job record's request or the default decide).
DWORD TonerLimit(IniHandle* ini, LPCSTR key) {
  CHAR text[20];
  IniGetString(ini, "RENDER_DEBUG", key, "250", text, sizeof text);
  const DWORD v = StrictDecimal(text);
  // Both ends are excluded: 200 and 400 give 0, while 201 and 399 are kept. That 0 then replaces
  // the default set earlier.
  return (v <= 200 || v >= 400) ? 0 : v;
}

// Joins folder and name without adding a separator, so bTempPath must already end in one. A result
// that is too long is cut to size but stays terminated.
void TempFile(const SorterDC* dc, LPCSTR name, LPSTR out, DWORD size) {
  StringCchCopyA(out, size, dc->bTempPath);
  StringCchCatA(out, size, name);
}

}  // namespace

// Fills a complete set of settings that works without any file. bTempPath must be set before the
// call, because the folder and log paths are copied from it.
void SetDefaultSettings(SorterDC* dc) {
  RenderSettings& c = dc->cfg;
  // Resets every field first, so nothing survives from an earlier read and only the defaults that
  // differ need a line below.
  c = RenderSettings{};
  c.dwPrintBlackByKOnly = 1;
  c.dwCompressMode = 2;
  c.dwKeepCompatible = 1;
  c.dwUseTavrelCMS = 1;
  c.dwBandHeight = RENDER_BAND_HEIGHT_DEFAULT;
  c.dwOpenMultiObj = 1;
  c.dwOpenMultiThread = 1;
  StringCchCopyA(c.szRGBPath, RENDER_PATH_MAX, dc->bTempPath);
  StringCchCopyA(c.szCMYKPath, RENDER_PATH_MAX, dc->bTempPath);
  StringCchCopyA(c.szCMYKHalftonePath, RENDER_PATH_MAX, dc->bTempPath);
  StringCchCopyA(c.szCMYK4bPath, RENDER_PATH_MAX, dc->bTempPath);
  TempFile(dc, "$_rdrdbg_$.log", c.szDbgLogPath, RENDER_PATH_MAX);
  c.dwTonerLimitText = kTonerLimitDefault;
  c.dwTonerLimitGraph = kTonerLimitDefault;
  c.dwTonerLimitPhoto = kTonerLimitDefault;
}

// Loads the defaults, then overlays the file's values and finally corrects those out of range. The
// fallbacks passed to the reads repeat the values in SetDefaultSettings; a default changed in one
// place must be changed in the other, or a missing file and a missing key would give different
// results.
void ReadRenderCfg(LPCSTR path, SorterDC* dc) {
  SetDefaultSettings(dc);
  DbgOut("%s\n", path ? path : "");
  IniHandle* ini = IniOpen(path);
  if (!ini) return;  // every setting keeps its default
  RenderSettings& c = dc->cfg;

  // A key's place in the table is its bit number: DUPLEX at index 3 sets 8, and together with
  // BANDWEIGHT at index 0 the word is 9. Any nonzero value counts as on, so inserting a key would
  // shift the bits of those after it.
  for (DWORD bit = 0; bit < ARRAYSIZE(kJobConfigKeys); ++bit)
    if (IniGetInt(ini, "JOBCONFIGURATION", kJobConfigKeys[bit], 0)) c.dwJobConfig |= 1u << bit;

  c.dwPerformanceFlag = IniGetInt(ini, "RENDER_DEBUG", "PerformanceFlag", 0);
  c.dwPrintBlackByKOnly = IniGetInt(ini, "CMS_DEBUG", "PrintBlackByKOnly", 1);
  c.dwCompressMode = IniGetInt(ini, "RENDER_DEBUG", "CompressMode", 2);
  c.dwPageMode = IniGetInt(ini, "RENDER_DEBUG", "PAGEMODE", 0);
  c.dwKeepCompatible = IniGetInt(ini, "RENDER_DEBUG", "KEEPCOMPATIBLE", 1);
  c.dwUseTavrelCMS = IniGetInt(ini, "RENDER_DEBUG", "UseTavrelCMS", 1);
  c.dwDebugOpt = IniGetInt(ini, "RENDER_DEBUG", "DebugOpt", 0);
  c.dwBandHeight = IniGetInt(ini, "RENDER_DEBUG", "BandHeight", RENDER_BAND_HEIGHT_DEFAULT);
  c.dwOpenMultiObj = IniGetInt(ini, "RENDER_DEBUG", "OpenMultiObj", 1);
  c.dwOpenMultiThread = IniGetInt(ini, "RENDER_DEBUG", "OpenMultiThread", 1);
  IniGetString(ini, "RENDER_DEBUG", "RGBPath", dc->bTempPath, c.szRGBPath, RENDER_PATH_MAX);
  IniGetString(ini, "RENDER_DEBUG", "CMYKPath", dc->bTempPath, c.szCMYKPath, RENDER_PATH_MAX);
  IniGetString(ini, "RENDER_DEBUG", "CMYKHalftonePath", dc->bTempPath, c.szCMYKHalftonePath, RENDER_PATH_MAX);
  IniGetString(ini, "RENDER_DEBUG", "CMYK4bPath", dc->bTempPath, c.szCMYK4bPath, RENDER_PATH_MAX);
  c.dwCaptureFile = IniGetInt(ini, "RENDER_DEBUG", "CAPTUREFILE", 0);
  IniGetString(ini, "RENDER_DEBUG", "CaptureFileName", "", c.szCaptureName, RENDER_PATH_MAX);
  c.dwDbgLevel = IniGetInt(ini, "RENDER_DEBUG", "DBGLEVEL", 0);
  c.dwDbgLog = IniGetInt(ini, "RENDER_DEBUG", "DBGLog", 0);
  c.dwDbgView = IniGetInt(ini, "RENDER_DEBUG", "DBGView", 0);
  // The default path gets a buffer of its own, so the fallback text and the output field do not
  // share memory during the read.
  CHAR logDefault[RENDER_PATH_MAX];
  TempFile(dc, "$_rdrdbg_$.log", logDefault, RENDER_PATH_MAX);
  IniGetString(ini, "RENDER_DEBUG", "DBGLogPath", logDefault, c.szDbgLogPath, RENDER_PATH_MAX);
  c.dwSaveMetaData = IniGetInt(ini, "RENDER_DEBUG", "SaveMetaData", 0);
  c.dwTonerLimitText = TonerLimit(ini, "TonerLimit_Text");
  c.dwTonerLimitGraph = TonerLimit(ini, "TonerLimit_Graph");
  c.dwTonerLimitPhoto = TonerLimit(ini, "TonerLimit_Photo");
  IniClose(ini);

  // Values the rest of the library divides by or indexes with are brought into range here, once.
  if (c.dwBandHeight == 0 || c.dwBandHeight > RENDER_BAND_HEIGHT_MAX) {
    DbgOut("Rdr: BandHeight %u is outside 1..%d, %d is used\n", c.dwBandHeight, RENDER_BAND_HEIGHT_MAX,
           RENDER_BAND_HEIGHT_DEFAULT);
    c.dwBandHeight = RENDER_BAND_HEIGHT_DEFAULT;
  }
  if (c.dwCompressMode > 2) {
    DbgOut("Rdr: CompressMode %u is not 0, 1 or 2, 2 is used\n", c.dwCompressMode);
    c.dwCompressMode = 2;
  }
}
