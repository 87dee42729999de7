// What the tests of the source's threads share: the glass page and its rows, a capability's
// container and a memory block's record, the windows of the process or of a thread, an
// application's thread that pumps, a call waited for within a bound, and what an application
// reads of a source it has just opened.
#pragma once

#include <windows.h>
#include <twain.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pictures.h"
#include "simscanner.h"
#include "twain_session.h"

namespace sourcethreads {

using twaintest::App;

inline constexpr int kSide = 150;  // the page: a square inch at 150 dpi, grey

// The grey picture on the glass, detail in every pixel.
inline std::vector<BYTE> GlassPixels() {
  std::vector<BYTE> px;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) px.push_back(static_cast<BYTE>((x * 7 + y * 13) ^ (x * y >> 3)));
  return px;
}

inline void StageGlass() {
  twaintest::WriteMachineFile(u"C:\\glass.png", twaintest::PictureFile(true, kSide, kSide, 1, GlassPixels()));
  simscanner::StageGlass(u"C:\\glass.png", kSide);
}

// The rows of a grey DIB, top row first; empty when it is not the page's size.
inline std::vector<BYTE> DibRows(HGLOBAL dib) {
  const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(dib));
  BITMAPINFOHEADER h = {};
  std::memcpy(&h, bytes, sizeof h);
  std::vector<BYTE> rows;
  const size_t stride = (kSide + 3) / 4 * 4, pixels = 40 + 256 * 4;
  if (h.biWidth == kSide && h.biHeight == kSide && h.biBitCount == 8 && GlobalSize(dib) >= pixels + stride * kSide)
    for (int r = kSide - 1; r >= 0; --r) {
      const BYTE* row = bytes + pixels + r * stride;
      rows.insert(rows.end(), row, row + kSide);
    }
  GlobalUnlock(dib);
  return rows;
}

inline std::string Hex(const std::vector<BYTE>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (BYTE b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

// The container a capability's answer handed over (none: null).
inline HGLOBAL Container(const TW_CAPABILITY& cap) {
  return static_cast<HGLOBAL>(
      TwLoad<TW_HANDLE>(reinterpret_cast<const BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer)));
}

// Frees the container of the answer, if one was handed over.
inline void FreeContainer(const TW_CAPABILITY& cap) {
  if (const HGLOBAL h = Container(cap)) GlobalFree(h);
}

// A memory transfer's record for one block into the application's buffer, which it owns.
inline TW_IMAGEMEMXFER BlockInto(std::vector<BYTE>& buffer) {
  TW_IMAGEMEMXFER x = {};
  x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
  x.Memory.Length = static_cast<TW_UINT32>(buffer.size());
  TwStore(reinterpret_cast<BYTE*>(&x.Memory) + offsetof(TW_MEMORY, TheMem), static_cast<TW_MEMREF>(buffer.data()));
  return x;
}

// What an application reads of a source it has just opened, a line each: every capability the
// source lists, asked with MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT and MSG_QUERYSUPPORT; the
// transfer file, the image layout, the pending transfers, the transfer group and the status.
inline std::vector<std::string> Readings(App& app) {
  std::vector<std::string> lines;
  auto read = [&](TW_UINT16 id, TW_UINT16 msg) {
    TW_CAPABILITY cap = {id, 0xFFFF, nullptr};
    const TW_UINT16 rc = app.Ds(DAT_CAPABILITY, msg, &cap);
    const TW_UINT16 cc = rc == TWRC_FAILURE ? app.Status() : TW_UINT16(TWCC_SUCCESS);
    std::vector<BYTE> bytes;
    const HGLOBAL h = Container(cap);
    if (rc == TWRC_SUCCESS && h) {
      const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
      bytes.assign(p, p + GlobalSize(h));
      GlobalUnlock(h);
      GlobalFree(h);
    }
    lines.push_back("capability " + std::to_string(id) + " MSG " + std::to_string(msg) + ": TWRC " +
                    std::to_string(rc) + " TWCC " + std::to_string(cc) + " container " +
                    std::to_string(rc == TWRC_SUCCESS ? cap.ConType : 0) + " " + Hex(bytes));
    return bytes;
  };
  const std::vector<BYTE> supported = read(CAP_SUPPORTEDCAPS, MSG_GET);
  const size_t items = offsetof(TW_ARRAY, ItemList);
  for (size_t at = items; at + 2 <= supported.size(); at += 2) {
    const TW_UINT16 id = TwLoad<TW_UINT16>(supported.data() + at);
    if (id == 0 || id == CAP_SUPPORTEDCAPS) continue;
    for (TW_UINT16 msg : {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_QUERYSUPPORT}) read(id, msg);
  }
  auto record = [&](const char* what, TW_UINT16 dat, auto data) {
    const TW_UINT16 rc = app.Ds(dat, MSG_GET, &data);
    std::vector<BYTE> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    lines.push_back(std::string(what) + ": TWRC " + std::to_string(rc) + " " + Hex(bytes));
  };
  record("transfer file", DAT_SETUPFILEXFER, TW_SETUPFILEXFER{});
  record("image layout", DAT_IMAGELAYOUT, TW_IMAGELAYOUT{});
  record("pending transfers", DAT_PENDINGXFERS, TW_PENDINGXFERS{});
  record("transfer group", DAT_XFERGROUP, TW_UINT32{});
  record("status", DAT_STATUS, TW_STATUS{});
  return lines;
}

// The windows given and all that lie within them, sorted.
inline std::vector<HWND> WithinThem(std::vector<HWND> open) {
  std::vector<HWND> found;
  while (!open.empty()) {
    const HWND h = open.back();
    open.pop_back();
    found.push_back(h);
    for (HWND c = FindWindowExW(h, nullptr, nullptr, nullptr); c; c = FindWindowExW(h, c, nullptr, nullptr))
      open.push_back(c);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Every window of this process, top-level, message-only and within them, sorted.
inline std::vector<HWND> ProcessWindows() {
  std::vector<HWND> top;
  for (HWND parent : {HWND(nullptr), HWND_MESSAGE})
    for (HWND h = FindWindowExW(parent, nullptr, nullptr, nullptr); h; h = FindWindowExW(parent, h, nullptr, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(h, &pid);
      if (pid == GetCurrentProcessId()) top.push_back(h);
    }
  return WithinThem(std::move(top));
}

// The top-level windows of this thread and all that lie within them, sorted (message-only
// windows not among them).
inline std::vector<HWND> ThisThreadsWindows() {
  std::vector<HWND> top;
  for (HWND h = FindWindowExW(nullptr, nullptr, nullptr, nullptr); h; h = FindWindowExW(nullptr, h, nullptr, nullptr))
    if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) top.push_back(h);
  return WithinThem(std::move(top));
}

// The windows that were not there when it was made (a case runs in the test program started anew
// for it, which has the windows its test made before coming to the case): of the process, or of
// those `all` lists.
class NewWindows {
 public:
  explicit NewWindows(std::vector<HWND> (*all)() = ProcessWindows) : all_(all), earlier_(all()) {}
  std::vector<HWND> Now() const {
    std::vector<HWND> now;
    for (HWND h : all_())
      if (!std::binary_search(earlier_.begin(), earlier_.end(), h)) now.push_back(h);
    return now;
  }

 private:
  std::vector<HWND> (*all_)();
  std::vector<HWND> earlier_;
};

// The windows of this thread that were not there when it was made.
class ThreadWindows : public NewWindows {
 public:
  ThreadWindows() : NewWindows(ThisThreadsWindows) {}
};

// The application's message loop: each message offered to the source first, until the event is
// signalled.
inline void PumpUntil(App& app, HANDLE event) {
  for (bool waiting = true; waiting;) {
    waiting = MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, 0) != WAIT_OBJECT_0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TW_EVENT ev = {&msg, MSG_NULL};
      if (app.Ds(DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_DSEVENT) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// Waits for the event taking only the messages other threads send to this one: a timer or a
// posted message waits for the next loop that looks at the queue.
inline void TakeSendsUntil(HANDLE event) {
  while (MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_SENDMESSAGE, 0) != WAIT_OBJECT_0) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
}

// Until a message another thread sends to this one waits, without taking it.
inline void UntilASendWaits() {
  while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) std::this_thread::yield();
}

// Waits at most `ms` for one of the handles, running this thread's messages meanwhile (a window of
// this thread is the parent or owner of the source's windows on another): WAIT_OBJECT_0 plus the
// index, or WAIT_TIMEOUT.
inline DWORD PumpingWait(DWORD count, const HANDLE* handles, DWORD ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return WAIT_TIMEOUT;
    const DWORD waited = MsgWaitForMultipleObjectsEx(count, handles, static_cast<DWORD>(left.count()), QS_ALLINPUT, 0);
    if (waited != WAIT_OBJECT_0 + count) return waited;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// Runs work on a thread of its own and waits for it at most `seconds`, running this thread's
// messages meanwhile: its result, or nothing when it has not returned by then (its thread is left
// to the end of the process, which a case's own process reaches at once).
template <typename T>
std::optional<T> Within(int seconds, std::function<T()> work) {
  struct Shared {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    T result{};
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, work] {
    shared->result = work();
    SetEvent(shared->done);
  }).detach();
  if (PumpingWait(1, &shared->done, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) return std::nullopt;
  CloseHandle(shared->done);
  return shared->result;
}

// A thread of the application made as an application makes one (CreateThread), running work.
inline HANDLE StartThread(std::function<void()>* work) {
  return CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        (*static_cast<std::function<void()>*>(p))();
        return 0;
      },
      work, 0, nullptr);
}

}  // namespace sourcethreads
