// Page controllers by thread: one row of slots per thread id, the whole id as the key.
#include "pagecontrollers.h"

#include <array>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace {

using Row = std::array<PageController*, PAGE_SLOT_COUNT>;

std::mutex g_lock;

// Held by value: the DLL can be unloaded, and a table left on the heap would outlive its owner.
// The controllers still in it when it goes (dialogs' controllers, which outlive their dialogs,
// and those of threads that have ended) go with it.
struct Table {
  std::map<DWORD, Row> rows;
  ~Table() {
    std::map<DWORD, Row> left;
    left.swap(rows);
    for (auto& entry : left)
      for (PageController* c : entry.second) delete c;
  }
};

std::map<DWORD, Row>& Rows() {
  static Table table;
  return table.rows;
}

bool RowEmpty(const Row& row) {
  for (PageController* c : row)
    if (c) return false;
  return true;
}

constexpr int kPageSlots[] = {PAGE_SLOT_BASIC,        PAGE_SLOT_PAPER,  PAGE_SLOT_LAYOUT, PAGE_SLOT_WATERMARK,
                              PAGE_SLOT_CUSTOM_PAPER, PAGE_SLOT_COLOUR, PAGE_SLOT_EXTRA};

}  // namespace

PageController* GetThreadPageController(int slot) {
  if (slot < 0 || slot >= PAGE_SLOT_COUNT) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  auto it = Rows().find(GetCurrentThreadId());
  return it == Rows().end() ? nullptr : it->second[static_cast<size_t>(slot)];
}

BOOL SetThreadPageController(int slot, PageController* controller) {
  if (slot < 0 || slot >= PAGE_SLOT_COUNT) {
    delete controller;
    return FALSE;
  }
  PageController* old = nullptr;
  bool ok = true;
  {
    std::lock_guard<std::mutex> g(g_lock);
    try {
      Row& row = Rows().try_emplace(GetCurrentThreadId(), Row{}).first->second;
      old = row[static_cast<size_t>(slot)];
      row[static_cast<size_t>(slot)] = controller;
      if (RowEmpty(row)) Rows().erase(GetCurrentThreadId());
    } catch (const std::bad_alloc&) {
      old = controller;
      ok = false;
    }
  }
  // Destroyed outside the lock: a controller's destructor may reach for the table itself.
  if (old != controller || !ok) delete old;
  return ok;
}

void ReleaseThreadPageControllers() {
  std::vector<PageController*> released;
  {
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Rows().find(GetCurrentThreadId());
    if (it == Rows().end()) return;
    for (int slot : kPageSlots) {
      PageController*& c = it->second[static_cast<size_t>(slot)];
      if (c) released.push_back(c);
      c = nullptr;
    }
    if (RowEmpty(it->second)) Rows().erase(it);
  }
  for (PageController* c : released) delete c;
}

size_t ThreadPageControllerRows() {
  std::lock_guard<std::mutex> g(g_lock);
  return Rows().size();
}
