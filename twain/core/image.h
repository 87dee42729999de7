// The data source's image: an in-memory image with a palette (the preview images), or the page
// store of a scan, whose pixels live in a temporary file mapped piece by piece so that a page of
// any size the disk can hold is scanned, corrected and handed over without one large block.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

// A page store: a temporary file mapped read-write, reached through short-lived views. Sizes and
// offsets are 64-bit: a colour A3 page at 1,200 dpi passes 4 GiB.
class Data_MapFile {
 public:
  Data_MapFile();
  // Closes the mapping and deletes the file it made.
  ~Data_MapFile();
  Data_MapFile(const Data_MapFile&) = delete;
  Data_MapFile& operator=(const Data_MapFile&) = delete;

  // A mapping of size bytes over the file name, or over a new "Tav" file of the temporary folder
  // when name is empty or null. 0 on success, 1 on failure.
  int MapFile_Create(ULONGLONG size, LPCWSTR name);
  // A view covering [offset, offset + length), starting at the allocation granule at or before
  // offset; data points at offset. Null when the range passes the end of the store.
  LPVOID GetDataHandle(ULONGLONG offset, SIZE_T length, BYTE** data);
  void ReleaseDataHandle(LPVOID view);

  ULONGLONG GetSize() const { return m_size; }
  const std::u16string& GetFileName() const { return m_name; }

  // Closes every page store still open and deletes its file, as the module does when it unloads.
  static void CloseAll();

 private:
  void Close();

  HANDLE m_hMapping = nullptr;
  std::u16string m_name;
  ULONGLONG m_size = 0;
};

// What CImage throws when a palette, display data or page store cannot be had; the text is fixed.
class CImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most bytes of the page store one view maps while a page is scanned, read or handed over:
// a bounded window keeps large pages within a 32-bit address space, and a few MiB keep the views
// few (each unmap stops every processor to flush its address translations).
inline constexpr ULONGLONG kViewBytes = 4194304;

class CImage {
 public:
  CImage();
  virtual ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // Starts a sequential read of width x height pixels: those of extent (the scan window's size)
  // when given, else the image's own.
  virtual void BeginRead(const SIZE* extent = nullptr);
  // Stretches the source rectangle of the in-memory image onto dest of the DC with the raster
  // operation. 16-bit samples show their more significant byte; the parts of src outside the
  // image show black. Throws CImageError when the display data cannot be allocated.
  virtual void Draw(HDC dc, const RECT& dest, const RECT& src, DWORD rop);
  // A new in-memory image (75 and 150 dpi previews start white, others zeroed). 1, or 0 when the
  // pixels cannot be allocated.
  virtual int Create(int samples, int bits, int width, int height, int xdpi, int ydpi);
  virtual BYTE* GetBits() { return m_pBits; }
  virtual BYTE* GetPalette() { return m_pPalette; }
  virtual int GetSamplesPerPixel() const { return m_nSamples; }
  virtual int GetBitsPerSample() const { return m_nBitsPerSample; }
  virtual int GetWidth() const { return m_nWidth; }
  virtual int GetHeight() const { return m_nHeight; }
  virtual void SetWidth(int width) { m_nWidth = width; }
  virtual void SetHeight(int height) { m_nHeight = height; }
  virtual int GetXResolution() const { return m_nXdpi; }
  virtual int GetYResolution() const { return m_nYdpi; }
  virtual void FreeImage();
  virtual int AllocateBits();

  // A page-store image of (samples x bits x width + 7) / 8 bytes per row in a new temporary file.
  // 1, or 0 when the store cannot be made.
  int CreateMapped(int samples, int bits, int width, int height, int xdpi, int ydpi);
  // A view of the page store over [offset, offset + length), data at offset; null when the range
  // is outside the store. Release it with UnmapRows.
  LPVOID MapRows(ULONGLONG offset, SIZE_T length, BYTE** data);
  void UnmapRows(LPVOID view);
  // Copies the next min(count, total - position) bytes of the page store to dest. 0, or -1 when
  // they cannot be mapped.
  int ReadMapped(BYTE* dest, ULONGLONG count, ULONGLONG* done);
  // Frees the pixels and the page store (its file is deleted).
  void FreeData();
  // Takes store (made with new) as the page store in place of the current one, which is freed
  // with its file; a corrected page whose size the caller then sets.
  void AdoptMapFile(Data_MapFile* store);

  // The bytes of one page-store row.
  ULONGLONG GetMappedRowBytes() const;
  ULONGLONG GetReadTotal() const { return m_nReadTotal; }
  ULONGLONG GetReadPosition() const { return m_nReadPos; }
  Data_MapFile* GetMapFile() { return m_pMapFile; }
  int GetPaletteBytes() const;
  // The bitmap header (and colour table) the last Draw handed to the DC.
  const BITMAPINFO* GetDisplayHeader() const { return reinterpret_cast<const BITMAPINFO*>(m_pHeader); }

  static constexpr int kHeaderBytes = 1064;  // a 40-byte bitmap header and 256 colour entries

 private:
  // Discards the content and takes the new format, with its palette.
  void Reset(int samples, int bits, int width, int height, int xdpi, int ydpi);
  void CreatePalette();
  // The bitmap header and colour table of a src-sized display bitmap, and its bottom-up rows.
  void BuildDisplayHeader(LONG width, LONG height);
  void BuildDisplayData(const RECT& src);
  void FreeDisplay();
  int BitsPerPixel() const { return m_nSamples * m_nBitsPerSample; }

  BYTE* m_pReadBits = nullptr;
  BYTE* m_pBits = nullptr;
  HGLOBAL m_hBits = nullptr;
  BYTE* m_pPalette = nullptr;
  BYTE* m_pHeader = nullptr;
  BYTE* m_pDisplay = nullptr;
  HGLOBAL m_hDisplay = nullptr;
  int16_t m_nSamples = 0;
  int16_t m_nBitsPerSample = 0;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nXdpi = 0;
  int m_nYdpi = 0;
  ULONGLONG m_nReadPos = 0;
  ULONGLONG m_nReadTotal = 0;
  Data_MapFile* m_pMapFile = nullptr;
  // The view ReadMapped reads through, over [m_nReadViewBegin, m_nReadViewEnd) of the store, kept
  // from one read to the next: a memory transfer reads a page in many small blocks, and unmapping
  // a view costs far more than copying a block.
  void ReleaseReadView();
  LPVOID m_pReadView = nullptr;
  const BYTE* m_pReadViewData = nullptr;
  ULONGLONG m_nReadViewBegin = 0;
  ULONGLONG m_nReadViewEnd = 0;
};
