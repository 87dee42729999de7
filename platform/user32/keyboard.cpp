// The keyboard's characters: TranslateMessage and the character each key makes on a US layout.
#include "wndstate.h"

#include <mutex>

namespace user32 {

// The character key vk makes with the given modifiers; 0 when it makes none.
char16_t key_char(UINT vk, bool shift, bool caps, bool ctrl) {
  if (ctrl) {
    // Ctrl with a letter or a bracket makes a control character; Ctrl+Enter a line feed and
    // Ctrl+Backspace a delete. Ctrl with the other keys makes nothing.
    if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>(vk - 'A' + 1);
    switch (vk) {
      case VK_OEM_4: return 0x1B;
      case VK_OEM_5: return 0x1C;
      case VK_OEM_6: return 0x1D;
      case VK_RETURN: return u'\n';
      case VK_BACK: return 0x7F;
      case VK_ESCAPE: return 0x1B;
      case VK_SPACE: return u' ';
      default: return 0;
    }
  }
  if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>(shift != caps ? vk : vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return shift ? u")!@#$%^&*("[vk - '0'] : static_cast<char16_t>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
  struct Pair {
    UINT vk;
    char16_t plain, shifted;
  };
  static constexpr Pair kKeys[] = {
      {VK_BACK, 0x08, 0x08},      {VK_TAB, u'\t', u'\t'},      {VK_RETURN, u'\r', u'\r'},
      {VK_ESCAPE, 0x1B, 0x1B},    {VK_SPACE, u' ', u' '},      {VK_MULTIPLY, u'*', u'*'},
      {VK_ADD, u'+', u'+'},       {VK_SUBTRACT, u'-', u'-'},   {VK_DECIMAL, u'.', u'.'},
      {VK_DIVIDE, u'/', u'/'},    {VK_OEM_1, u';', u':'},      {VK_OEM_PLUS, u'=', u'+'},
      {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'},  {VK_OEM_PERIOD, u'.', u'>'},
      {VK_OEM_2, u'/', u'?'},     {VK_OEM_3, u'`', u'~'},      {VK_OEM_4, u'[', u'{'},
      {VK_OEM_5, u'\\', u'|'},    {VK_OEM_6, u']', u'}'},      {VK_OEM_7, u'\'', u'"'},
  };
  for (const Pair& p : kKeys)
    if (p.vk == vk) return shift ? p.shifted : p.plain;
  return 0;
}

}  // namespace user32

using namespace user32;

EXTERN_C BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg) return FALSE;
  const UINT m = lpMsg->message;
  if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) return FALSE;
  if (m == WM_KEYUP || m == WM_SYSKEYUP || lpMsg->wParam > 0xFF) return TRUE;
  const bool sys = m == WM_SYSKEYDOWN;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (sys && ctrl) return TRUE;  // Ctrl+Alt makes no character on this layout
  const char16_t c = key_char(static_cast<UINT>(lpMsg->wParam), GetKeyState(VK_SHIFT) < 0,
                              (GetKeyState(VK_CAPITAL) & 1) != 0, ctrl);
  if (!c) return TRUE;
  {
    std::lock_guard<std::mutex> g(winplat::wait_mutex());
    MSG ch = *lpMsg;
    ch.message = sys ? WM_SYSCHAR : WM_CHAR;
    ch.wParam = c;
    queue_of(GetCurrentThreadId()).posted.push_front(ch);
  }
  wake();
  return TRUE;
}
