// The keys every dialog of the scan window answers alike, pressed as the message loop hands them
// to the dialog's pre-translation.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

namespace twaintest {

// Alt with the preview key and with the scan key (eaten: each runs the window's command), Alt
// with another letter, then Enter and Escape (eaten: they never close the dialog), each for a
// message of target. A key's state follows the key messages taken from the queue, so each held
// key passes through the queue of window.
inline void PressDialogKeys(HWND window, HWND target, const std::function<BOOL(MSG*)>& preTranslate) {
  auto hold = [window](UINT message, UINT key) {
    PostMessageW(window, message, key, 0);
    MSG taken;
    return PeekMessageW(&taken, window, message, message, PM_REMOVE) != FALSE;
  };
  auto press = [&](UINT message, WPARAM key, BYTE held) {
    if (held) {
      EXPECT_TRUE(hold(WM_KEYDOWN, held));
    }
    MSG msg{};
    msg.hwnd = target;
    msg.message = message;
    msg.wParam = key;
    const BOOL eaten = preTranslate(&msg);
    if (held) {
      EXPECT_TRUE(hold(WM_KEYUP, held));
    }
    return eaten;
  };
  EXPECT_TRUE(press(WM_SYSKEYDOWN, 'P', 'P'));
  EXPECT_TRUE(press(WM_SYSKEYDOWN, 'S', 'S'));
  press(WM_SYSKEYDOWN, 'X', 'X');
  EXPECT_TRUE(press(WM_KEYDOWN, VK_RETURN, 0));
  EXPECT_TRUE(press(WM_KEYDOWN, VK_ESCAPE, 0));
}

}  // namespace twaintest
