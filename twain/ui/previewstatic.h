// The preview pane of the scan window: the preview image under two rulers, the scan area as a
// selection with eight handles and marching dashes that the user drags on the flatbed, zoom 1 to
// 5 around the point clicked, and hand scrolling. The pane works in content pixels (client pixels
// of the zoomed canvas before the view offset); the canvas starts at client (21, 21), beside the
// rulers. It paints through an off-screen buffer and runs on the window's thread only.
#pragma once

#include <afxwin.h>

#include "sizeinfo.h"

class CImage;

// What the pane asks of the scan window that holds it.
class IPreviewOwner {
 public:
  // The user changed the selection's size or place (not a plain move).
  virtual void NotifySelectionChanged() = 0;
  // A dragged selection makes the scan size the custom one.
  virtual void SelectCustomScanSize() = 0;
  virtual void SetZoomButtons(BOOL zoomInEnabled, BOOL zoomOutEnabled) = 0;
  // The hand tool moved by (dx, dy) client pixels: the owner scrolls both bars by minus that.
  virtual void HandScrollPreviewBy(int dx, int dy) = 0;

 protected:
  ~IPreviewOwner() = default;
};

// A scan area as the scan window keeps it: inches (unit 0) or millimetres (unit 2).
struct PreviewArea {
  float left = 0, top = 0, width = 0, height = 0;
  int unit = 0;
};

struct PreviewTracker {
  RECT sel{};      // the selection, content pixels
  RECT ghost{};    // the selection when the drag began
  RECT visible{};  // the visible canvas, client pixels
  RECT canvas{};   // content pixels; grows with the zoom
  float imageRight = 0;  // clicks right of it are ignored on the feeders' narrower page
  bool ghostShown = false, dragging = false, firstMove = false, widthChanged = false, heightChanged = false;
  int phase = 1;  // marching dashes, 1..8
  float zoom = 1;
  float offsetX = 0, offsetY = 0;
  // The drag in progress, for the auto-scroll of the timer.
  int zone = -2;
  POINT press{}, current{};
  int dx = 0, dy = 0;
  int autoScroll = -1;  // -1 none, 0 left, 1 right, 2 up, 3 down
  HCURSOR cursors[9]{};
  int source = 0;
  float area[5][4]{};  // per source: left, top, width, height in inches
};

struct PreviewRuler {
  float band = 19;
  float width = 0, height = 0;
  int dpi = 300;
  int unit = 3;  // 0 inch, 1 centimetre, 2 millimetre, 3 pixel
};

class CPreviewStatic : public CStatic {
 public:
  enum ToolMode { kSelect = 0, kZoomIn = 1, kZoomOut = 2, kHand = 3 };
  static constexpr int kRuler = 21;  // the canvas's origin, past the rulers
  static constexpr UINT_PTR kTimer = 1;

  CPreviewStatic();
  CPreviewStatic(const CPreviewStatic&) = delete;
  CPreviewStatic& operator=(const CPreviewStatic&) = delete;

  // Once, after the control exists: buffer, canvas, selection, bars and the animation timer. The
  // bars are controls of the owner (either may be null).
  void InitPreview(IPreviewOwner* owner, HWND hBar, HWND vBar);
  // unitIndex as the settings record keeps it: 0 inch, 1 millimetre, 2 pixel.
  void SetRulerUnitAndResolution(int unitIndex, int dpi);
  // The area of a source in inches; answers the selection in content pixels.
  RECT SetScanArea(int source, int sizeIndex, const PreviewArea& area);
  // The area of a size of the source's list, or for the custom size the one the user dragged;
  // answers the area's unit.
  int GetScanArea(PreviewArea* area, int source, int sizeIndex);
  void SetPreviewImage(CImage* image) { m_pImage = image; }
  void EnableAnimation(BOOL on) { m_bAnimate = on != FALSE; }
  void SetToolMode(int mode);
  void ResetZoom();
  void ScrollHorizontalTo(int position);
  void ScrollVerticalTo(int position);
  // Scrolls by d within the bar's range (zoom above 1 only); answers the distance moved.
  int ScrollHorizontalBy(int d);
  int ScrollVerticalBy(int d);
  // Repaints the canvas from the rows that the preview lines [first, first + count) of total reach.
  void InvalidatePreviewLines(int first, int count, int total);

  // The zone of a client point: -2 outside the canvas or the image, -1 beside the selection,
  // 0..3 the corners (top-left, top-right, bottom-right, bottom-left), 4..7 the edges (top,
  // right, bottom, left), 8 inside.
  int HitTest(int x, int y) const;

  const PreviewTracker& Tracker() const { return m_tracker; }
  const PreviewRuler& Ruler() const { return m_ruler; }
  float Zoom() const { return m_fZoom; }
  int ToolModeNow() const { return m_nToolMode; }
  bool ZoomLimit() const { return m_bZoomLimit; }
  // The bars' values as the pane set them: maximum of the range and the position.
  int HorizontalMax() const { return m_nHMax; }
  int VerticalMax() const { return m_nVMax; }

 protected:
  // Arabic and Hebrew, whose rulers carry larger figures.
  bool RightToLeftLanguage() const;
  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnMouseLeave();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  float FeederLength() const;
  float LengthFor(int source) const;
  bool ImageAreaUsable() const;
  void SetAreaFromInches(int source, const float area[4]);
  void UpdateInchArea();
  int GetTrackerZone(PreviewArea* area, int source, int sizeIndex);
  void UpdateTrackerCursor(int x, int y);
  void TrackDrag(CPoint point);
  bool ApplyDrag(int zone, int dx, int dy);
  void Zoom(CPoint point);
  void ApplyZoomToTracker(float from, float to);
  void RecomputeScroll(int px, int py);
  int ScrollBy(bool horizontal, int d);
  void SetBar(HWND bar, int max, int page, int pos, bool shown);
  void AutoScrollStep();
  void DrawRulers(HDC dc);
  void DrawTracker(HDC dc);

  IPreviewOwner* m_pOwner = nullptr;
  HWND m_hBar = nullptr, m_vBar = nullptr;
  PreviewTracker m_tracker;
  PreviewRuler m_ruler;
  OffscreenBuffer m_buffer;
  CImage* m_pImage = nullptr;
  float m_fZoom = 1;
  bool m_bZoomLimit = false;
  int m_nToolMode = kSelect;
  int m_nClientW = 0, m_nClientH = 0;
  int m_nHMax = 0, m_nVMax = 0, m_nHPage = 0, m_nVPage = 0, m_nHPos = 0, m_nVPos = 0;
  bool m_bAnimate = true;
  bool m_bTrackingLeave = false;
  // Hand scrolling.
  bool m_bHandActive = false;
  POINT m_handLast{};
};
