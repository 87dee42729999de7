// Dialog templates in memory (DLGTEMPLATE and DLGTEMPLATEEX with their items). A template comes
// from a module's resources or from a caller; nothing in it is trusted: every field is read
// through a cursor that stops at the end of the resource.
#include "dialog.h"

#include <cstring>

namespace {

class Cursor {
 public:
  Cursor(const BYTE* base, size_t size) : base_(base), size_(size) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }

  template <class T>
  T read() {
    T v{};
    if (!ok_ || size_ - pos_ < sizeof(T)) {
      ok_ = false;
      return v;
    }
    std::memcpy(&v, base_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }

  // A terminated UTF-16 string; the terminator must lie inside the template.
  std::u16string string() {
    std::u16string s;
    for (;;) {
      const WORD c = read<WORD>();
      if (!ok_ || c == 0) return s;
      s.push_back(static_cast<char16_t>(c));
    }
  }

  // sz_Or_Ord: 0x0000 none, 0xFFFF then an ordinal, else a string.
  user32::NameOrOrdinal name() {
    user32::NameOrOrdinal n;
    const size_t start = pos_;
    const WORD first = read<WORD>();
    if (!ok_ || first == 0) return n;
    n.present = true;
    if (first == 0xFFFF) {
      n.ordinal = true;
      n.value = read<WORD>();
      return n;
    }
    pos_ = start;
    n.text = string();
    return n;
  }

  // Skips to the next multiple of `to` from the template's start.
  void align(size_t to) {
    const size_t next = (pos_ + to - 1) / to * to;
    if (next > size_) {
      // An item may end the template without padding after it; only a read past the end fails.
      pos_ = size_;
      return;
    }
    pos_ = next;
  }

  const BYTE* take(size_t n) {
    if (!ok_ || size_ - pos_ < n) {
      ok_ = false;
      return nullptr;
    }
    const BYTE* p = base_ + pos_;
    pos_ += n;
    return p;
  }

 private:
  const BYTE* base_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

namespace user32 {

bool parse_dialog_template(const void* data, size_t size, DialogTemplate* out) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Cursor c(static_cast<const BYTE*>(data), size);
  DialogTemplate t;
  // The extended form begins with version 1 and the signature 0xFFFF.
  const WORD version = c.read<WORD>();
  const WORD signature = c.read<WORD>();
  t.extended = c.ok() && version == 1 && signature == 0xFFFF;
  WORD count = 0;
  if (t.extended) {
    t.help_id = c.read<DWORD>();
    t.exstyle = c.read<DWORD>();
    t.style = c.read<DWORD>();
  } else {
    Cursor again(static_cast<const BYTE*>(data), size);
    c = again;
    t.style = c.read<DWORD>();
    t.exstyle = c.read<DWORD>();
  }
  count = c.read<WORD>();
  t.x = c.read<short>();
  t.y = c.read<short>();
  t.cx = c.read<short>();
  t.cy = c.read<short>();
  t.menu = c.name();
  t.cls = c.name();
  t.title = c.name();
  if (t.style & DS_SETFONT) {
    t.has_font = true;
    t.point_size = c.read<WORD>();
    if (t.extended) {
      t.weight = c.read<WORD>();
      t.italic = c.read<BYTE>();
      t.charset = c.read<BYTE>();
    }
    t.face = c.string();
  }
  for (WORD i = 0; i < count && c.ok(); ++i) {
    c.align(4);
    DialogItem item;
    if (t.extended) {
      item.help_id = c.read<DWORD>();
      item.exstyle = c.read<DWORD>();
      item.style = c.read<DWORD>();
    } else {
      item.style = c.read<DWORD>();
      item.exstyle = c.read<DWORD>();
    }
    item.x = c.read<short>();
    item.y = c.read<short>();
    item.cx = c.read<short>();
    item.cy = c.read<short>();
    item.id = t.extended ? c.read<DWORD>() : c.read<WORD>();
    item.cls = c.name();
    item.title = c.name();
    item.data_size = c.read<WORD>();
    if (item.data_size) item.data = c.take(item.data_size);
    if (c.ok() && !item.cls.present) {
      SetLastError(ERROR_INVALID_DATA);  // a control needs a class
      return false;
    }
    t.items.push_back(item);
  }
  if (!c.ok()) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  *out = std::move(t);
  return true;
}

}  // namespace user32
