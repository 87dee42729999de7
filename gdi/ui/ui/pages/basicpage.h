// The Basic page of the printing preferences (copies, collation, reverse order, two-sided mode,
// print quality) and the favourite settings it keeps in its combo box.
#pragma once

#include <windows.h>

#include "kit.h"
#include "pagecontrollers.h"
#include "settingsstore.h"
#include "snapshot.h"

// The settings as they were when a favourite was last taken, so that a change made on any page
// renames the settings to the custom-settings name. armed is the page number the tracker watches
// (0 when not armed).
class FavoriteTracker {
 public:
  explicit FavoriteTracker(HWND page) : page(page) {}
  virtual ~FavoriteTracker();
  FavoriteTracker(const FavoriteTracker&) = delete;
  FavoriteTracker& operator=(const FavoriteTracker&) = delete;

  // Takes the snapshot again (made over the context when there is none).
  void Capture(const UiContext* ctx);
  // SettingsSnapshot_Check for the asking page: 4/8 same page changed/unchanged, 1/2 another page
  // changed/unchanged, 0 unarmed (a snapshot is taken).
  int Check(LONG askingPage, const UiContext* ctx);

  LONG armed = 0;
  HWND page;
  SettingsSnapshot* snapshot = nullptr;
};

// The favourites store for one operation: each operation holds its own store object, so sheets on
// several threads never share one.
class StoreHandle {
 public:
  FavoriteStore* operator->() { return &store_; }

 private:
  FavoriteStore store_;
};

// The Basic page's state on the sheet's thread.
class BasicPageController : public PageController {
 public:
  ~BasicPageController() override;

  IntegerSpin copiesSpin;
  IntegerEdit copiesEdit;
  DlgItem favorites;
  RadioGroup duplexGroup;
  OptionGroup oneSided, longEdge, shortEdge;
  RadioGroup qualityGroup;
  OptionGroup qualityFine, qualityStandard, qualityDraft;
  OptionGroup collate, reverseOrder, fineLines, grayscale, blackText;
  DlgItem saveButton, deleteButton;
  HWND page = nullptr;
  FavoriteTracker* tracker = nullptr;
  WCHAR lastAccepted[260] = {};
  BYTE closeUpGuard = 0;
  LONG duplexAllowed = TRUE;
  HWND tipDuplex = nullptr, tipReverse = nullptr, tipCollate = nullptr;
  WCHAR tipText[1024] = {};
};

// The calling thread's Basic page controller (made on first use; NULL when memory runs out).
BasicPageController* GetBasicPageController();

INT_PTR CALLBACK BasicPageProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Settings to controls; also after another page changed the two-sided mode.
void RefreshBasicPage(BasicPageController* c);
// Renames the settings, and the combo's text, to the custom-settings name.
void MarkBasicSettingsCustom(BasicPageController* c);
void UpdateDuplexPicture(BasicPageController* c, int duplex, int orientation);

// The bitmaps of the two pictures: output order by collation and reverse order; two-sided mode
// by orientation (1 portrait), mode, colour (2 colour) and booklet printing.
int OutputOrderBitmap(int collate, int reverse);
int DuplexBitmap(int orientation, int duplex, int colour, int booklet);

// The apply step's check: a change since the favourite was taken, on any page, names the settings
// custom. Nothing happens on a thread without a Basic page.
void CheckFavoriteOnApply(UiContext* ctx);

// ---- favourites (called by the page) ---------------------------------------------------------
void ReconcileFavoriteName(UiContext* ctx);
void FillFavoriteList(BasicPageController* c, UiContext* ctx);
void ShowFavorite(BasicPageController* c, UiContext* ctx);
void OnFavoriteCommand(BasicPageController* c, UiContext* ctx, int code);
void SaveFavorite(BasicPageController* c, UiContext* ctx);
void DeleteFavorite(BasicPageController* c, UiContext* ctx);
void RestoreBasicDefaults(BasicPageController* c, UiContext* ctx);
// Tells the user what became of a damaged settings file (once after its repair, each time while it
// is left as it is) and which saved settings it lost.
void TellDroppedSettings(HWND owner, UiContext* ctx);
// The combo's text, trimmed (at most 256 characters).
void FavoriteComboText(const BasicPageController* c, LPWSTR text, int cch);
void SetFavoriteComboText(BasicPageController* c, LPCWSTR text);
