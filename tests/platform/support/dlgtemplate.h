// Dialog templates built in memory for the platform tests.
#pragma once

#include <windows.h>

#include <vector>

// A dialog template in memory, built field by field as the template format lays it out.
class TemplateBuilder {
 public:
  TemplateBuilder(DWORD style, short cx, short cy, const char16_t* title, WORD points = 8) {
    dword(style);
    dword(0);
    count_at_ = w_.size();
    for (short v : {short(0), short(0), short(0), cx, cy}) w_.push_back(static_cast<WORD>(v));
    w_.push_back(0);  // no menu
    w_.push_back(0);  // the dialog class
    str(title);
    if (style & DS_SETFONT) {
      w_.push_back(points);
      str(u"MS Shell Dlg");
    }
  }
  TemplateBuilder& item(const char16_t* cls, const char16_t* text, DWORD style, WORD id, short x, short y, short cx,
                        short cy) {
    if (w_.size() % 2) w_.push_back(0);  // each item on a DWORD boundary
    dword(style);
    dword(0);
    for (short v : {x, y, cx, cy}) w_.push_back(static_cast<WORD>(v));
    w_.push_back(id);
    str(cls);
    str(text);
    w_.push_back(0);  // no creation data
    ++w_[count_at_];
    return *this;
  }
  // The dialog's extended style (dwExtendedStyle, after its style).
  TemplateBuilder& extended(DWORD exstyle) {
    w_[2] = LOWORD(exstyle);
    w_[3] = HIWORD(exstyle);
    return *this;
  }
  LPCDLGTEMPLATEW get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(w_.data()); }

 private:
  void dword(DWORD v) {
    w_.push_back(LOWORD(v));
    w_.push_back(HIWORD(v));
  }
  void str(const char16_t* s) {
    while (*s) w_.push_back(*s++);
    w_.push_back(0);
  }
  std::vector<WORD> w_;
  size_t count_at_ = 0;
};

