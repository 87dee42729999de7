// The pages of the printing preferences sheet (Basic, Paper, Layout, Colour/quality, Watermark)
// and their apply step.
#pragma once

#include <windows.h>

#include "uicontext.h"

// The pages' apply step: marks the context so that releasing a page applies again, answers
// PSNRET_NOERROR to the page (when given) and tells the sheet the page is unchanged; for the
// document sheet it then hands the working record to the caller's output record (when the
// caller's mode asks for it) and sets the sheet's result to 1 through the common property sheet.
// Returns 1.
LONG ApplyDocumentSettings(HWND hPage, UiContext* ctx);

// The same without announcing the result to the sheet: for the sheet's own SET_RESULT call,
// which the announcement would start again.
LONG ApplyDocumentSettingsQuietly(HWND hPage, UiContext* ctx);
