// The page controllers of the calling thread: the objects the property pages and their dialogs
// keep while a sheet is open, in 17 slots per thread. The document sheet's DESTROY releases the
// page slots of the thread that destroys it; other threads' controllers are never touched.
#pragma once

#include <windows.h>

#include <new>

// A controller of a page or dialog; its destructor releases the control wrappers it owns.
class PageController {
 public:
  virtual ~PageController() = default;
};

enum PageControllerSlot {
  PAGE_SLOT_BASIC = 0,
  PAGE_SLOT_PAPER = 1,
  PAGE_SLOT_LAYOUT = 2,
  PAGE_SLOT_WATERMARK = 3,
  PAGE_SLOT_CUSTOM_PAPER = 4,
  PAGE_SLOT_TEXT_WATERMARK = 6,
  PAGE_SLOT_BITMAP_WATERMARK = 7,
  PAGE_SLOT_COLOUR = 9,
  PAGE_SLOT_BOOKLET = 10,
  PAGE_SLOT_EXTRA = 11,
  PAGE_SLOT_COLOUR_BALANCE = 12,
  PAGE_SLOT_DEVICE_DIALOG = 14,  // the device dialogs' state: not a page, kept at DESTROY
  PAGE_SLOT_COLOUR_SAMPLE = 16,
  PAGE_SLOT_COUNT = 17
};

// The calling thread's controller in a slot, or NULL.
PageController* GetThreadPageController(int slot);

// Puts a controller in the calling thread's slot, which takes it over; a controller already
// there is destroyed. FALSE (and the controller destroyed) for a slot outside 0..16 or when
// memory runs out.
BOOL SetThreadPageController(int slot, PageController* controller);

// Destroys the calling thread's controllers of the page slots (0 to 4, 9 and 11) and clears them;
// the other slots stay.
void ReleaseThreadPageControllers();

// Threads with any controller, for checks.
size_t ThreadPageControllerRows();

// The calling thread's controller of a kind, made (every wrapper unbound) on first use; NULL when
// memory runs out.
template <class T>
T* GetThreadController(int slot) {
  if (auto* existing = dynamic_cast<T*>(GetThreadPageController(slot))) return existing;
  T* made = new (std::nothrow) T();
  if (!made || !SetThreadPageController(slot, made)) return nullptr;
  return made;
}
