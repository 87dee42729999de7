// The animated picture control: GIFs made with giflib's encoder and a BMP, loaded from memory
// blocks; what the off-screen bitmap holds after each frame (against giflib's own decoding
// composed by the GIF89a rules), how long each frame shows on the virtual clock, and how the
// animation thread ends.
#include <afxwin.h>
#include <winplat/clock.h>
#include <winplat/paint.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bitmappng.h"
#include "gif_maker.h"
#include "pictureex.h"

namespace {

namespace tu = winplat::testuser;

using gifmaker::Bytes;
using gifmaker::Control;
using gifmaker::Frame;
using gifmaker::Gif;

// A movable global block of exactly the bytes (so that a read past them is caught), freed with
// the holder.
class Block {
 public:
  explicit Block(const Bytes& bytes) : h_(GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size())) {
    void* p = GlobalLock(h_);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h_);
  }
  ~Block() { GlobalFree(h_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  HGLOBAL get() const { return h_; }

 private:
  HGLOBAL h_;
};

// The control, noting on its animation thread each frame it shows: when (virtual clock), what the
// off-screen bitmap holds, and on which thread.
class Recorder : public CPictureEx {
 public:
  struct Shown {
    size_t index;
    uint64_t tick;
    std::vector<uint32_t> pixels;
    DWORD thread;
  };

  // Blocks until count frames were shown (false after 20 s of real time).
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::seconds(20), [&] { return shown_.size() >= count; });
  }
  std::vector<Shown> shown() {
    std::lock_guard<std::mutex> g(m_);
    return shown_;
  }
  // The next frame shown keeps the animation thread in FrameShown for hold of real time.
  void HoldNext(std::chrono::milliseconds hold) { hold_ = hold; }
  std::atomic<bool> inside{false};
  std::atomic<size_t> keep{64};  // frames recorded at most

 protected:
  void FrameShown(size_t index) override {
    Shown s{index, winplat::clock_ticks_ms(), {}, GetCurrentThreadId()};
    const SIZE size = GetSize();
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x) s.pixels.push_back(GetPixel(GetOffscreenDC(), x, y));
    {
      std::lock_guard<std::mutex> g(m_);
      if (shown_.size() < keep) shown_.push_back(std::move(s));
    }
    cv_.notify_all();
    if (hold_.count()) {
      inside = true;
      std::this_thread::sleep_for(hold_);  // real time: the virtual clock stays where it is
      hold_ = std::chrono::milliseconds(0);
      inside = false;
    }
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Shown> shown_;
  std::chrono::milliseconds hold_{0};
};

// What the hosts paint under the control: one colour, or a colour that changes along each row.
constexpr COLORREF kGround = RGB(30, 140, 90);
COLORREF Stripe(int x) { return RGB((x * 23) & 0xFF, 90, (x * 7) & 0xFF); }

LRESULT CALLBACK StripedHost(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_ERASEBKGND) return DefWindowProcW(h, m, wp, lp);
  RECT c;
  GetClientRect(h, &c);
  for (int x = 0; x < c.right; ++x) {
    HBRUSH b = CreateSolidBrush(Stripe(x));
    RECT column{x, 0, x + 1, c.bottom};
    FillRect(reinterpret_cast<HDC>(wp), &column, b);
    DeleteObject(b);
  }
  return 1;
}

// The hosts' window classes, registered once for the program.
void RegisterHosts() {
  static const bool registered = [] {
    WNDCLASSEXW plain{};
    plain.cbSize = sizeof plain;
    plain.lpfnWndProc = DefWindowProcW;
    plain.hbrBackground = CreateSolidBrush(kGround);
    plain.lpszClassName = u"PictureHost";
    WNDCLASSEXW striped = plain;
    striped.lpfnWndProc = StripedHost;
    striped.hbrBackground = nullptr;
    striped.lpszClassName = u"StripedPictureHost";
    return RegisterClassExW(&plain) != 0 && RegisterClassExW(&striped) != 0;
  }();
  (void)registered;
}

class PictureEx : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterHosts();
    ASSERT_TRUE(host_.CreateEx(0, u"PictureHost", u"Host", WS_POPUP | WS_VISIBLE, 50, 50, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(control_.Create(u"", WS_CHILD | WS_VISIBLE, CRect(5, 5, 6, 6), &host_, 1134));
  }
  void TearDown() override {
    if (host_.m_hWnd) host_.DestroyWindow();
    CWnd::DeleteTempMap();
  }
  BOOL LoadBytes(const Bytes& bytes) {
    Block block(bytes);
    return control_.Load(block.get(), static_cast<DWORD>(bytes.size()));
  }
  std::vector<uint32_t> Offscreen() const {
    std::vector<uint32_t> px;
    for (int y = 0; y < control_.GetSize().cy; ++y)
      for (int x = 0; x < control_.GetSize().cx; ++x) px.push_back(GetPixel(control_.GetOffscreenDC(), x, y));
    return px;
  }

  winplat::FreshRoot root_{true};
  winplat::VirtualClock clock_;
  CWnd host_;
  Recorder control_;
};

Frame Solid(int left, int top, int w, int h, uint8_t colour, std::optional<Control> control) {
  Frame f;
  f.left = left, f.top = top, f.width = w, f.height = h, f.fill = colour, f.control = control;
  return f;
}

// A 3 x 3 frame with a transparent hole (index 0) in its middle.
Frame Ring(int left, int top, uint8_t colour, int delay, int disposal) {
  Frame f = Solid(left, top, 3, 3, colour, Control{delay, disposal, 0});
  f.pixels.assign(9, colour);
  f.pixels[4] = 0;
  return f;
}

TEST_F(PictureEx, BmpLoadsAtItsOwnSizeAndDrawsOnceWithoutThread) {
  bitmappng::Pixels px{7, 5, {}};
  for (int i = 0; i < 35; ++i) px.px.push_back(i % 2 ? 0xFF0000u : 0x0000FFu);
  ASSERT_TRUE(LoadBytes(bitmappng::EncodeBmp(px)));
  EXPECT_FALSE(control_.IsGIF());
  EXPECT_EQ(control_.GetSize().cx, 7);
  EXPECT_EQ(control_.GetSize().cy, 5);
  CRect r;
  control_.GetClientRect(&r);
  EXPECT_EQ(r.Size(), CSize(7, 5));
  EXPECT_TRUE(control_.Draw());
  EXPECT_FALSE(control_.IsPlaying());
  const std::vector<uint32_t> shown = Offscreen();
  for (int i = 0; i < 35; ++i) ASSERT_EQ(shown[static_cast<size_t>(i)], i % 2 ? RGB(255, 0, 0) : RGB(0, 0, 255)) << i;
}

TEST_F(PictureEx, GifOfOneImageIsOnePictureAtTheScreenSizeDrawnWithoutThread) {
  Gif g;
  g.width = 5, g.height = 3;
  g.comment = true;
  Frame f = Solid(0, 0, 5, 3, 2, Control{50, 0, 0});
  f.pixels = {2, 2, 0, 3, 3, 4, 0, 4, 5, 5, 6, 6, 0, 7, 1};  // index 0 transparent
  g.frames = {f};
  const Bytes file = gifmaker::Encode(g);
  ASSERT_TRUE(LoadBytes(file));
  EXPECT_TRUE(control_.IsGIF());
  EXPECT_FALSE(control_.IsAnimatedGIF());
  EXPECT_EQ(control_.GetSize().cx, 5);
  EXPECT_EQ(control_.GetSize().cy, 3);
  EXPECT_TRUE(control_.Draw());
  EXPECT_TRUE(control_.Draw());  // drawn again at every call, still without a thread
  EXPECT_FALSE(control_.IsPlaying());
  EXPECT_EQ(Offscreen(), gifmaker::Compose(file, kGround, kGround)[0]);
}

TEST_F(PictureEx, DataThatCannotBeShownIsRefusedAndLeavesTheControlEmpty) {
  Gif one;
  one.frames = {Solid(0, 0, 4, 4, 1, std::nullopt)};
  const Bytes gif = gifmaker::Encode(one);
  Gif none;
  none.comment = true;
  const Bytes header_only(gif.begin(), gif.begin() + 13);  // a global table is announced
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"no image", gifmaker::Encode(none)},
      {"only the signature", Bytes(gif.begin(), gif.begin() + 6)},
      {"screen descriptor cut", Bytes(gif.begin(), gif.begin() + 12)},
      {"global colour table cut", Bytes(gif.begin(), gif.begin() + 20)},
      {"global colour table missing", header_only},
      {"neither GIF nor BMP", Bytes{'P', 'K', 3, 4, 0, 0}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadBytes(gif)) << c.what;
    EXPECT_FALSE(LoadBytes(c.bytes)) << c.what;
    EXPECT_FALSE(control_.IsLoaded()) << c.what;
    EXPECT_EQ(control_.GetOffscreenDC(), nullptr) << c.what;
    EXPECT_FALSE(control_.Draw()) << c.what;
  }
  // A size beyond the block is refused before anything is read.
  Block block(gif);
  EXPECT_FALSE(control_.Load(block.get(), static_cast<DWORD>(gif.size() + 64)));
}

// The animations of the table: each plays two rounds; every frame must show for its wait and
// leave the off-screen bitmap as giflib's frames composed by the GIF89a rules over what the host
// paints beneath the control (the background the control clears to between rounds too).
TEST_F(PictureEx, AnimationsShowEachFrameForItsDelayComposedByTheirDisposal) {
  Gif delays;  // delays of 0 to 4 hundredths show for 100 ms, longer ones as given
  delays.frames = {Solid(0, 0, 4, 4, 1, Control{0, 1, NO_TRANSPARENT_COLOR}),
                   Solid(0, 0, 4, 4, 2, Control{4, 1, NO_TRANSPARENT_COLOR}),
                   Solid(1, 1, 2, 2, 3, Control{10, 1, NO_TRANSPARENT_COLOR}),
                   Solid(0, 0, 2, 2, 4, Control{50, 0, NO_TRANSPARENT_COLOR})};
  Gif bare;  // frames without a graphic control extension: 100 ms each
  bare.frames = {Solid(0, 0, 4, 4, 5, std::nullopt), Solid(2, 0, 2, 4, 6, std::nullopt)};
  Gif disposal;  // background (2) and previous (3), with transparent holes and a local table
  disposal.width = 6, disposal.height = 5;
  disposal.frames = {Ring(0, 0, 1, 20, 0), Ring(2, 1, 2, 20, 2), Ring(1, 2, 3, 20, 3), Ring(3, 2, 4, 20, 1),
                     Solid(0, 4, 6, 1, 5, Control{20, 3, NO_TRANSPARENT_COLOR})};
  disposal.frames[3].local_table = true;
  disposal.comment = true;
  Gif cut = disposal;  // the third image's data ends beyond the file: two frames are kept
  const Bytes cut_file = [&] {
    cut.frames.resize(3);
    const Bytes three = gifmaker::Encode(cut);
    return Bytes(three.begin(), three.end() - 4);  // trailer, terminator and two data bytes gone
  }();
  Gif two_frames = disposal;
  two_frames.frames.resize(2);

  const struct {
    const char* what;
    Bytes file;
    Bytes reference;  // what giflib composes (the file itself unless it was cut)
    std::vector<DWORD> waits;
  } cases[] = {
      {"delays", gifmaker::Encode(delays), {}, {100, 100, 100, 500}},
      {"without extension", gifmaker::Encode(bare), {}, {100, 100}},
      {"disposal", gifmaker::Encode(disposal), {}, {200, 200, 200, 200, 200}},
      {"cut in a block", cut_file, gifmaker::Encode(two_frames), {200, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder control;
    ASSERT_TRUE(control.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), &host_, 1135));
    Block block(c.file);
    ASSERT_TRUE(control.Load(block.get(), static_cast<DWORD>(c.file.size())));
    const size_t n = c.waits.size();
    ASSERT_EQ(control.GetFrameCount(), n);
    EXPECT_TRUE(control.IsAnimatedGIF());
    EXPECT_FALSE(control.Draw());
    EXPECT_FALSE(control.Draw());  // leaves the running animation alone
    ASSERT_TRUE(control.WaitFor(2 * n + 1));
    control.Stop();
    EXPECT_FALSE(control.IsPlaying());
    const auto shown = control.shown();

    const Bytes& reference = c.reference.empty() ? c.file : c.reference;
    auto expected = gifmaker::Compose(reference, kGround, kGround);
    const auto round2 = expected;
    ASSERT_EQ(expected.size(), n);
    expected.insert(expected.end(), round2.begin(), round2.end());
    for (size_t i = 0; i < 2 * n; ++i) {
      EXPECT_EQ(shown[i].index, i % n) << i;
      EXPECT_EQ(shown[i].thread, shown[0].thread) << i;  // one animation thread
      EXPECT_EQ(shown[i + 1].tick - shown[i].tick, c.waits[i % n]) << "frame " << i;
      EXPECT_EQ(shown[i].pixels, expected[i]) << "frame " << i;
    }
    control.DestroyWindow();
  }
}

// The picture stands on what its parent paints beneath it, in a mirrored parent too: on the
// screen, each pixel of the control is the picture's own colour where the picture is opaque and
// the parent's where it is transparent, as the parent showed it before the control was made; in
// the mirrored parent the picture is not turned (its hole stays at its left).
TEST_F(PictureEx, TransparentPixelsShowWhatTheParentPaintsBeneath) {
  Gif g;
  g.width = 8, g.height = 6;
  Frame ring = Solid(0, 0, 8, 6, 1, Control{0, 0, 0});  // red, index 0 transparent
  ring.pixels.assign(48, 1);
  for (int y = 2; y < 4; ++y)
    for (int x = 1; x < 5; ++x) ring.pixels[static_cast<size_t>(y * 8 + x)] = 0;
  for (int x = 0; x < 8; ++x) ring.pixels[static_cast<size_t>(5 * 8 + x)] = 0;  // the last row open
  g.frames = {ring};
  const Bytes file = gifmaker::Encode(g);
  const uint32_t red = 0xFF0000;  // as the screen's pixels read
  for (DWORD layout : {DWORD{0}, DWORD{WS_EX_LAYOUTRTL}}) {
    SCOPED_TRACE(layout ? "mirrored" : "left to right");
    CWnd host;
    ASSERT_TRUE(host.CreateEx(layout, u"StripedPictureHost", u"Host", WS_POPUP | WS_VISIBLE, 40, 40, 120, 80, nullptr,
                              nullptr));
    auto picture = [&host] {
      tu::pump();
      HBITMAP shot = winplat::window_image(host.m_hWnd);
      bitmappng::Pixels px = bitmappng::ReadBitmap(shot);
      DeleteObject(shot);
      return px;
    };
    const bitmappng::Pixels before = picture();
    CPictureEx control;
    ASSERT_TRUE(control.Create(u"", WS_CHILD | WS_VISIBLE, CRect(30, 20, 31, 21), &host, 1136));
    Block block(file);
    ASSERT_TRUE(control.Load(block.get(), static_cast<DWORD>(file.size())));
    ASSERT_TRUE(control.Draw());
    control.Invalidate(FALSE);
    const bitmappng::Pixels after = picture();
    RECT place;
    control.GetWindowRect(&place);
    RECT top;
    host.GetWindowRect(&top);
    OffsetRect(&place, -top.left, -top.top);
    ASSERT_EQ(place.right - place.left, 8);
    int opaque = 0, beneath = 0, other = 0;
    for (int y = place.top; y < place.bottom; ++y)
      for (int x = place.left; x < place.right; ++x) {
        const bool drawn = ring.pixels[static_cast<size_t>((y - place.top) * 8 + (x - place.left))] != 0;
        if (drawn && after.at(x, y) == red) ++opaque;
        else if (!drawn && after.at(x, y) == before.at(x, y)) ++beneath;
        else ++other;
      }
    EXPECT_EQ(opaque, 48 - 8 - 8);
    EXPECT_EQ(beneath, 16);
    EXPECT_EQ(other, 0);
    control.DestroyWindow();
    host.DestroyWindow();
  }
}

TEST_F(PictureEx, ReloadAndDestroyDuringAWaitEndTheThreadAtOnce) {
  Gif slow;  // the first frame waits 655.35 s
  slow.frames = {Solid(0, 0, 4, 4, 1, Control{65535, 0, NO_TRANSPARENT_COLOR}),
                 Solid(0, 0, 4, 4, 2, Control{10, 0, NO_TRANSPARENT_COLOR})};
  const Bytes file = gifmaker::Encode(slow);
  // The wait's grace is long, so the clock moves only if the wait times out.
  winplat::set_wait_grace_ms(60000);

  ASSERT_TRUE(LoadBytes(file));
  control_.Draw();
  ASSERT_TRUE(control_.WaitFor(1));
  const uint64_t shown = winplat::clock_ticks_ms();
  control_.keep = 1;
  ASSERT_TRUE(LoadBytes(file));  // the new load stops the old thread first
  EXPECT_FALSE(control_.IsPlaying());
  EXPECT_EQ(winplat::clock_ticks_ms(), shown);
  EXPECT_EQ(control_.shown().size(), 1u);

  control_.keep = 2;
  control_.Draw();
  ASSERT_TRUE(control_.WaitFor(2));
  host_.DestroyWindow();  // WM_DESTROY stops it
  EXPECT_FALSE(control_.IsPlaying());
  EXPECT_EQ(winplat::clock_ticks_ms(), shown);
}

TEST_F(PictureEx, StopWaitsForTheThreadBeforeFreeingWhatItDraws) {
  Gif g;
  g.frames = {Solid(0, 0, 4, 4, 1, Control{10, 0, NO_TRANSPARENT_COLOR}),
              Solid(0, 0, 4, 4, 2, Control{10, 0, NO_TRANSPARENT_COLOR})};
  ASSERT_TRUE(LoadBytes(gifmaker::Encode(g)));
  // The thread stays in its drawing for longer than any wait for it gives it on the virtual clock.
  control_.HoldNext(std::chrono::milliseconds(400));
  control_.Draw();
  ASSERT_TRUE(control_.WaitFor(1));
  while (!control_.inside) std::this_thread::yield();
  control_.UnLoad();
  EXPECT_FALSE(control_.inside);  // the thread had left its drawing before the frames were freed
  EXPECT_FALSE(control_.IsLoaded());
}

}  // namespace
