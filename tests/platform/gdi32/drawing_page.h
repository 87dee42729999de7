// A page of the fixture printer to draw on, and what the fixture driver's drawing hooks
// recorded of each call: hook, mix, clip, brush, line attributes and path points (28.4).
#pragma once

#include "fixture_printer.h"

#include <winddi.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fixture {

// The fixture driver's private escapes.
inline constexpr int kEscDecline = 0x10010;
inline constexpr int kEscRecords = 0x10011;

struct Subpath {
  std::vector<POINTFIX> points;
  bool closed = false;
};

// One drawing call as the driver saw it.
struct Record {
  std::string hook;  // "StrokePath", "FillPath", "StrokeAndFillPath", "Paint", "BitBlt", "realize"
  std::map<std::string, std::string> fields;
  bool declined = false;

  const std::string& operator[](const std::string& key) const {
    static const std::string none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
  }
  std::vector<Subpath> path() const {
    std::vector<Subpath> out;
    std::string all = (*this)["path"];
    std::stringstream subs(all);
    std::string sub;
    while (std::getline(subs, sub, '/')) {
      Subpath s;
      if (!sub.empty() && sub.back() == 'c') {
        s.closed = true;
        sub.pop_back();
      }
      std::stringstream pts(sub);
      std::string pt;
      while (std::getline(pts, pt, ';')) {
        POINTFIX p{};
        if (sscanf(pt.c_str(), "%d,%d", &p.x, &p.y) == 2) s.points.push_back(p);
      }
      out.push_back(std::move(s));
    }
    return out;
  }
  // The clip's kind ('T', 'R' or 'C') and its rectangles.
  char clip_kind() const { return (*this)["clip"].empty() ? '?' : (*this)["clip"][0]; }
  std::vector<RECTL> clip_rects() const {
    std::vector<RECTL> out;
    const std::string& c = (*this)["clip"];
    if (c.size() < 2) return out;
    std::stringstream rs(c.substr(2));
    std::string r;
    while (std::getline(rs, r, ';')) {
      RECTL rc{};
      if (sscanf(r.c_str(), "%d,%d,%d,%d", &rc.left, &rc.top, &rc.right, &rc.bottom) == 4) out.push_back(rc);
    }
    return out;
  }
};

// The glyphs of a TextOut record: handles and positions.
struct Placed {
  std::vector<UINT> hg;
  std::vector<POINTL> pos;
  Record rec;
};

inline std::string str(const RECTL& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// A fresh machine with the fixture printer, a DC on it and a document with a page open.
class Page {
 public:
  Page() : Page(nullptr) {}
  // hooks: the HOOK_* flags the driver's surface hooks (null: its default, every drawing hook);
  // caps: its DEVINFO.flGraphicsCaps (null: its default, every fill mode and wide lines).
  explicit Page(const DWORD* hooks, const DWORD* caps = nullptr) {
    if (hooks) machine_.set_data(u"FixtureHooks", REG_DWORD, hooks, sizeof *hooks);
    if (caps) machine_.set_data(u"FixtureGraphicsCaps", REG_DWORD, caps, sizeof *caps);
    hdc_ = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
    EXPECT_NE(hdc_, nullptr);
    DOCINFOW di{sizeof di, u"drawing", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(hdc_, &di), 0);
    EXPECT_GT(StartPage(hdc_), 0);
    records();
  }
  ~Page() {
    if (!hdc_) return;
    EndPage(hdc_);
    EndDoc(hdc_);
    DeleteDC(hdc_);
  }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  HDC hdc() const { return hdc_; }
  const Machine& machine() const { return machine_; }

  // The hooks that answer FALSE from now on.
  void decline(DWORD hooks) const {
    EXPECT_GT(ExtEscape(hdc_, kEscDecline, sizeof hooks, reinterpret_cast<LPCSTR>(&hooks), 0, nullptr), 0);
  }

  // The drawing calls since the last time.
  std::vector<Record> records() const {
    std::vector<char> buf(1 << 20);
    ExtEscape(hdc_, kEscRecords, 0, nullptr, static_cast<int>(buf.size()), buf.data());
    std::vector<Record> out;
    std::stringstream lines(std::string(buf.data()));
    std::string line;
    while (std::getline(lines, line)) {
      Record r;
      std::stringstream words(line);
      std::string w;
      words >> r.hook;
      while (words >> w) {
        if (w == "declined") {
          r.declined = true;
          continue;
        }
        const size_t eq = w.find('=');
        if (eq != std::string::npos) r.fields[w.substr(0, eq)] = w.substr(eq + 1);
      }
      out.push_back(std::move(r));
    }
    winplat::clear_debug_output();
    return out;
  }

  // The hooks of the records, in order, declined ones marked with '!'.
  std::vector<std::string> hooks() const {
    std::vector<std::string> out;
    for (const Record& r : records()) out.push_back(r.hook + (r.declined ? "!" : ""));
    return out;
  }

 private:
  Machine machine_;
  HDC hdc_ = nullptr;
};

// The TextOut records since the last look, each with its glyphs; the other records go to others.
inline std::vector<Placed> TextRecords(const Page& page, std::vector<Record>* others = nullptr) {
  std::vector<Placed> out;
  for (const Record& r : page.records()) {
    if (r.hook != "TextOut") {
      if (others) others->push_back(r);
      continue;
    }
    Placed p;
    p.rec = r;
    std::stringstream items(r["glyphs"]);
    std::string item;
    while (std::getline(items, item, ';')) {
      unsigned hg = 0;
      POINTL pt{};
      if (sscanf(item.c_str(), "%u@%d,%d", &hg, &pt.x, &pt.y) == 3) {
        p.hg.push_back(hg);
        p.pos.push_back(pt);
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

inline POINTFIX fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

}  // namespace fixture

// Points compare by value (for vectors of them in expectations).
inline bool operator==(const POINTFIX& a, const POINTFIX& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& os, const POINTFIX& p) {
  return os << "(" << p.x / 16.0 << "," << p.y / 16.0 << ")";
}
