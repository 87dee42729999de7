// The size panel under the preview (scan width, height and the data size of the scan) and the
// off-screen surface it and the preview pane paint through, so that nothing flickers.
#pragma once

#include <afxwin.h>

#include <string>

class OffscreenBuffer {
 public:
  OffscreenBuffer();
  ~OffscreenBuffer();
  OffscreenBuffer(const OffscreenBuffer&) = delete;
  OffscreenBuffer& operator=(const OffscreenBuffer&) = delete;

  // A new surface of that size compatible with the screen, in place of the old one; 0 (the old
  // surface kept) when a side is not positive or the bitmap cannot be made.
  int Resize(int width, int height);
  HDC GetDC() const { return m_hMemDC; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }

 private:
  void Release();

  HDC m_hScreenDC = nullptr;
  HDC m_hMemDC = nullptr;
  int m_nSaved = 0;
  HBITMAP m_hBitmap = nullptr;
  int m_nWidth = 0, m_nHeight = 0;
};

class CSizeInfoStatic : public CStatic {
 public:
  // Width and height in inches; unit is NewUIParameter's iUnit (0 inch, 1 millimetre, 2 pixel);
  // colorMode 0 black and white, 1 grey, 2 colour. The scale is not used.
  void SetSizeInfo(float width, float height, int unit, int scale, int dpi, int colorMode);

  // ":8.50 in", ":215.9 mm", ":2550 px" (unit code 0 inch, 1 centimetre, 2 millimetre, 3 pixel).
  static std::u16string FormatLength(double inches, int unitCode, int dpi);
  // The bytes of an uncompressed scan of that size.
  static double DataBytes(double width, double height, int dpi, int colorMode);
  // "1024 B", "1.00 KB", "24.08 MB", "1.50 GB": in the largest unit the size exceeds.
  static std::u16string ByteSizeText(double bytes);
  // ": 1024 B", ": 1.00 KB", ...; in French "o" for "B".
  static std::u16string FormatDataSize(double bytes, bool french);

  const std::u16string& WidthText() const { return m_strWidth; }
  const std::u16string& HeightText() const { return m_strHeight; }
  const std::u16string& DataSizeText() const { return m_strSize; }

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  std::u16string m_strWidth, m_strHeight, m_strSize;
  OffscreenBuffer m_buffer;
  bool m_bSized = false;
};
