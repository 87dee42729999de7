// The printing preferences of a printer, opened as an application opens them: DocumentPropertiesW
// with DM_IN_PROMPT over the printer's current record; and its device sheet (PrinterProperties).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace printdemo {

struct PreferencesResult {
  LONG answer = -1;               // IDOK, IDCANCEL, or negative when the sheet could not be shown
  DWORD error = 0;                // the last error when negative
  std::vector<BYTE> record;       // the printer's record as the sheet left it (on IDOK)
  std::vector<std::string> shots; // the PNG files written, one per page
};

// Opens the sheet for a person. With shot_folder (a host folder) the test user takes it instead:
// it shows each page in turn, saves a picture of the sheet for each as page-<n>.png in the
// folder, and closes the sheet with OK.
PreferencesResult OpenPreferences(const std::u16string& printer, const std::string& shot_folder);

// The test user opens the printing preferences, goes to the Paper page, opens the custom paper
// dialog, saves a picture of it in millimetres and in inches as custom-paper-mm.png and
// custom-paper-inches.png in the folder, and cancels both. False with the error when it could not.
// Pictures of the Watermark page's editors: the text editor new and viewing a built-in watermark,
// the bitmap editor new; each is cancelled, and so is the sheet. True when every picture was saved.
bool ShootWatermarkEditors(const std::u16string& printer, const std::string& shot_folder,
                           std::vector<std::string>* shots, DWORD* error);
bool ShootCustomPaperDialog(const std::u16string& printer, const std::string& shot_folder,
                            std::vector<std::string>* shots, DWORD* error);

// The test user opens the printing preferences at the Colour page and prints the colour sample
// page from the colour sample dialog with its button, as a person would, then cancels. With
// shot_folder (a host folder) it also saves pictures there: the page as it opens
// (colour-page.png), the colour balance and colour sample dialogs (colour-balance.png,
// colour-sample.png), the page locked by grayscale (colour-page-grayscale.png), and, in a second
// sheet over a record with the administrator's colour lock, the page locked by it
// (colour-page-locked.png). False with the error when the sample page or a picture failed.
bool PrintColourSamplePage(const std::u16string& printer, const std::string& shot_folder,
                           std::vector<std::string>* shots, DWORD* error);

// The test user opens the printing preferences, goes to the Layout page, saves a picture of the
// sheet in normal, 4-up, poster and booklet layout as layout-normal.png, layout-4up.png,
// layout-poster.png and layout-booklet.png and one of the booklet options dialog as
// booklet-options.png in the folder, and cancels both. False with the error when it could not.
bool ShootLayoutPage(const std::u16string& printer, const std::string& shot_folder, std::vector<std::string>* shots,
                     DWORD* error);

// The test user opens the printer's device sheet, saves a picture of each page as page-<n>.png in
// the folder and closes it with OK. False with the error when it could not be shown or shot.
bool OpenDeviceSheet(const std::u16string& printer, const std::string& shot_folder, std::vector<std::string>* shots,
                     DWORD* error);

}  // namespace printdemo
