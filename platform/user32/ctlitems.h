// The items of a list box or of a combo box's list: text and data, sorted or in order, found by
// prefix or whole text without regard to case. Every index is checked: a wrong one answers -1
// (LB_ERR / CB_ERR) and touches nothing.
#pragma once

#include <windows.h>
#include <winplat/wtext.h>

#include <string>
#include <vector>

namespace user32::ctl {

struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;  // multiple-selection list boxes
};

class ItemList {
 public:
  size_t size() const { return items_.size(); }
  bool valid(WPARAM i) const { return static_cast<size_t>(i) < items_.size(); }
  Item& at(WPARAM i) { return items_[static_cast<size_t>(i)]; }
  const Item& at(WPARAM i) const { return items_[static_cast<size_t>(i)]; }

  // Adds at the end, or in order when sorted; the index.
  LRESULT add(const char16_t* text, ULONG_PTR data, bool sorted) {
    Item it;
    if (text) it.text = text;
    it.data = data;
    size_t pos = items_.size();
    if (sorted) {
      pos = 0;
      while (pos < items_.size() && winplat::compare_nocase(items_[pos].text, it.text) <= 0) ++pos;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(it));
    return static_cast<LRESULT>(pos);
  }
  // At index (-1: the end); -1 past the end.
  LRESULT insert(WPARAM index, const char16_t* text, ULONG_PTR data) {
    const int i = static_cast<int>(index);
    if (i != -1 && (i < 0 || static_cast<size_t>(i) > items_.size())) return -1;
    Item it;
    if (text) it.text = text;
    it.data = data;
    const size_t pos = i == -1 ? items_.size() : static_cast<size_t>(i);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(it));
    return static_cast<LRESULT>(pos);
  }
  LRESULT erase(WPARAM index) {
    if (!valid(index)) return -1;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    return static_cast<LRESULT>(items_.size());
  }
  void clear() { items_.clear(); }

  // The first item after `start` (-1 or out of range: from the beginning), wrapping, whose text
  // begins with (or is) `text`; -1 when none.
  LRESULT find(WPARAM start, const char16_t* text, bool exact) const {
    if (!text || items_.empty()) return -1;
    const std::u16string want(text);
    const size_t n = items_.size();
    const int s = static_cast<int>(start);
    const size_t first = (s < 0 || static_cast<size_t>(s) >= n) ? 0 : static_cast<size_t>(s) + 1;
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (first + k) % n;
      const std::u16string& t = items_[i].text;
      if (exact ? winplat::equal_nocase(t, want)
                : (t.size() >= want.size() && winplat::equal_nocase(t.substr(0, want.size()), want)))
        return static_cast<LRESULT>(i);
    }
    return -1;
  }

  LRESULT text_length(WPARAM index) const {
    return valid(index) ? static_cast<LRESULT>(at(index).text.size()) : -1;
  }
  // Copies the item's text and its terminator into buf (which the caller sized by the length
  // message); -1 for a wrong index or no buffer.
  LRESULT copy_text(WPARAM index, LPARAM buf) const {
    auto* out = reinterpret_cast<char16_t*>(buf);
    if (!valid(index) || !out) return -1;
    const std::u16string& t = at(index).text;
    std::copy(t.begin(), t.end(), out);
    out[t.size()] = u'\0';
    return static_cast<LRESULT>(t.size());
  }

 private:
  std::vector<Item> items_;
};

}  // namespace user32::ctl
