// The picture control of the status animation: a GIF of two or more frames plays on a thread of
// its own, frame after frame with the delays and disposal methods the GIF states, into an
// off-screen bitmap that the paint handler copies to the screen; any other picture (a GIF of one
// image, a BMP) is drawn once. The pictures stand on what the parent paints under the control:
// the off-screen bitmap starts from it, and its transparent pixels and the areas a frame's
// disposal clears show it.
#pragma once

#include <afxwin.h>

#include <atomic>
#include <vector>

struct IPicture;

class CPictureEx : public CStatic {
 public:
  // One frame of an animation, in file order.
  struct GifFrame {
    IPicture* picture = nullptr;  // owned by the record
    SIZE size{};                  // from the image descriptor
    POINT position{};             // left and top within the logical screen
    UINT delay = 0xFFFFFFFF;      // hundredths of a second; 0xFFFFFFFF without a graphic control extension
    UINT disposal = 0;            // 0 without a graphic control extension
  };

  CPictureEx();
  ~CPictureEx() override;

  // A resource of the given type ("GIF") in the current resource module, or in the given module.
  BOOL Load(LPCWSTR name, LPCWSTR type);
  BOOL Load(HMODULE module, LPCWSTR name, LPCWSTR type);
  // A global memory block of size bytes; the caller keeps the block. Resizes the control to the
  // picture and prepares the off-screen bitmap.
  BOOL Load(HGLOBAL data, DWORD size);

  // Starts the animation of a GIF of two or more frames (FALSE; a running animation is left
  // alone), or draws the single picture into the off-screen bitmap (TRUE when it was drawn).
  BOOL Draw();
  // Ends the animation thread and waits until it has ended; the frames stay loaded.
  void Stop();
  // Stops and frees everything loaded; the control is empty again.
  void UnLoad();

  bool IsLoaded() const { return m_bIsInitialized; }
  bool IsGIF() const { return m_bIsGIF; }
  bool IsAnimatedGIF() const { return m_bIsGIF && m_arrFrames.size() > 1; }
  bool IsPlaying() const { return m_hThread != nullptr; }
  size_t GetFrameCount() const { return m_arrFrames.size(); }
  const GifFrame& GetFrame(size_t index) const { return m_arrFrames[index]; }
  SIZE GetSize() const { return m_PictureSize; }
  // The off-screen memory device context holding what the control shows (nullptr when empty).
  HDC GetOffscreenDC() const { return m_hMemDC; }
  // What the parent paints under the control, as the off-screen bitmap holds it before a picture
  // is drawn (nullptr when empty).
  HDC GetBackgroundDC() const { return m_hBackDC; }

 protected:
  // Called on the animation thread after a frame was drawn into the off-screen bitmap, before
  // its delay begins.
  virtual void FrameShown(size_t index) { (void)index; }

  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // The GIF's blocks; a block at the current offset is one of these.
  enum class Block { Unknown, Application, Comment, ControlExt, PlainText, Image, Trailer };

  Block GetNextBlock() const;
  // Bytes of the block at the current offset, 0 when it is unknown or would end beyond the data.
  long GetNextBlockLen() const;
  // Bytes of the sub-block chain starting at offset, terminator included; 0 when it leaves the data.
  long GetSubBlocksLen(size_t offset) const;
  bool SkipNextBlock();
  bool SkipNextGraphicBlock();
  // The next frame as a single-frame GIF in a new global memory block (nullptr: no more frames).
  HGLOBAL GetNextFrame(GifFrame& frame, size_t& bytes);

  // The data as one OLE picture; keepSize keeps the GIF's logical screen size.
  BOOL LoadWhole(HGLOBAL data, DWORD size, bool keepSize);
  BOOL PrepareDC(int width, int height);
  // Takes what the parent paints under the control into the background bitmap; false when that
  // bitmap could not be made.
  bool TakeBackground(HDC like, int width, int height);
  void FillBackground(const RECT& area) const;
  void SaveUnder(const GifFrame& frame);
  void DisposeFrame(const GifFrame& frame);

  static DWORD WINAPI _ThreadAnimation(LPVOID param);
  void RunAnimation();

  bool m_bIsInitialized = false;
  bool m_bIsGIF = false;
  IPicture* m_pPicture = nullptr;
  std::vector<GifFrame> m_arrFrames;
  SIZE m_PictureSize{};

  HDC m_hMemDC = nullptr;
  HBITMAP m_hBitmap = nullptr, m_hOldBitmap = nullptr;
  HDC m_hBackDC = nullptr;  // what the parent paints under the control
  HBITMAP m_hBackBitmap = nullptr, m_hBackOldBitmap = nullptr;
  HDC m_hDispMemDC = nullptr;  // the area under a frame of disposal method 3 while it shows
  HBITMAP m_hDispMemBM = nullptr, m_hDispOldBM = nullptr;

  const BYTE* m_pRawData = nullptr;
  size_t m_nDataSize = 0, m_nCurrOffset = 0, m_nGlobalCTSize = 0;
  size_t m_nCurrFrame = 0;

  HANDLE m_hThread = nullptr;
  std::atomic<bool> m_bExitThread{false};
  HANDLE m_hExitEvent = nullptr;
};
