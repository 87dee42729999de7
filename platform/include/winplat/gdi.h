// gdi32 beyond its Windows functions: counts that tests use to see that device contexts and
// engine objects do not outlive what owns them.
#pragma once

#include <cstddef>

namespace winplat {

// Device contexts (and information contexts) open in this process.
size_t gdi_dc_count();
// Engine objects alive in this process: PDEVs, surfaces and bitmaps, palettes.
size_t engine_object_count();
// Graphics DLLs of printer drivers that gdi32 holds loaded.
size_t loaded_printer_driver_count();

}  // namespace winplat
