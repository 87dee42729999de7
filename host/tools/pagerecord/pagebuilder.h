// Builds page records from commands and payloads, laid out as the driver lays them out at page
// end: header, band table, each band's commands closed by its band end, trailer. Used to give the
// reader and the renderer pages to read without a driver.
#pragma once

#include <dlruns.h>
#include <metapage.h>

#include <vector>

namespace pagerecord {

class PageBuilder {
 public:
  // bands: the band table's count (also PageInfo's band count until the caller changes it).
  explicit PageBuilder(unsigned bands);

  // The page description. Build() fills its size, the word at 104 and the five descriptors;
  // everything else is the caller's.
  PageInfo& info() { return info_; }

  // Payload appends. Each returns the offset of the bytes in their stream (counting the title).
  // BitBlt and Graph bytes count to the band's byte total, ColorRop and Font bytes to band 0's.
  DWORD AddBitBltData(unsigned band, const void* bytes, size_t count);
  DWORD AddGraphData(unsigned band, const void* bytes, size_t count);
  DWORD AddColorRopData(const void* bytes, size_t count);
  DWORD AddFontData(const void* bytes, size_t count);

  void AddCommand(unsigned band, const BandCommand& cmd);
  template <typename T>
  void Add(unsigned band, const T& typed) {
    AddCommand(band, ToBandCommand(typed));
  }

  // A rectangle (MCMD_OP_RECTANGLE) of `lines` rows (1..256) from row y of the band, width dots
  // from x, in the current colour.
  void AddRectangle(unsigned band, BYTE y, unsigned lines, WORD x, WORD width);
  // A point run (MCMD_OP_PIXEL at the first point's y) or a span run (MCMD_OP_SCANLINE0 from row
  // y). False when the run cannot be coded.
  bool AddPointRun(unsigned band, const std::vector<DlPoint>& points);
  bool AddSpanRun(unsigned band, BYTE y, const std::vector<DlSpan>& spans);
  // A pattern (head and rows x row-bytes bits); returns its number for a pattern reference.
  DWORD AddPattern(const PatternEntry& head, const std::vector<BYTE>& bits);
  // A glyph head and its bitmap (the byte count is set from the bitmap); returns its offset.
  DWORD AddGlyph(GlyphHead head, const std::vector<BYTE>& bitmap);
  // An image piece: its descriptor and rows in "BitBlt Data" and the MCMD_OP_BITBLT command.
  void AddImage(unsigned band, BYTE format, const ImageDescriptor& descriptor, const std::vector<BYTE>& rows);

  void SetBandMark(unsigned band, DWORD mark);
  void AddCost(unsigned band, DWORD cost);

  std::vector<BYTE> Build() const;

 private:
  struct BandState {
    DWORD mark = 0;
    DWORD bytes = 0;
    DWORD cost = 0;
    std::vector<BandCommand> commands;
  };
  DWORD Append(MetaStreamId id, unsigned band, const void* bytes, size_t count);

  PageInfo info_{};
  std::vector<BandState> bands_;
  std::vector<BYTE> streams_[META_STREAM_COUNT];
  DWORD patterns_ = 0;
};

// A builder for a page of width x height dots on A4 paper as the driver describes one (2 bits a
// colour, the driver's margins), with `bands` bands in its table.
inline PageBuilder MakeA4Builder(unsigned bands, WORD width, WORD height, WORD depthCode = 1) {
  PageBuilder b(bands);
  PageInfo& i = b.info();
  i.wDepthCode = depthCode;
  i.bitPerColor = 2;
  i.wPaperCode = 1;
  i.wSheetWidth = 4960;
  i.wSheetHeight = 7016;
  i.wMediaFlags = 0x31;
  i.wResolutionOpt = 1;
  i.wMediaCode = 7;
  i.wPageWidth = width;
  i.wPageHeight = height;
  i.awLeftMargin[0] = i.awLeftMargin[1] = 100;
  i.awTopMargin[0] = i.awTopMargin[1] = 90;
  return b;
}

}  // namespace pagerecord
