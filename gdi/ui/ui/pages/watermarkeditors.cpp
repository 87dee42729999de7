// The dialogs of the Watermark page: the text and bitmap watermark editors and the stamp
// elements dialog.
#include "watermarkpage.h"

TextWatermarkEditor* TextWatermarkEditor_Get() { return GetThreadController<TextWatermarkEditor>(PAGE_SLOT_TEXT_WATERMARK); }
BitmapWatermarkEditor* BitmapWatermarkEditor_Get() {
  return GetThreadController<BitmapWatermarkEditor>(PAGE_SLOT_BITMAP_WATERMARK);
}

INT_PTR CALLBACK TextWatermarkDlgProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) EndDialog(hDlg, 0);
  return 0;
}
INT_PTR CALLBACK BitmapWatermarkDlgProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) EndDialog(hDlg, 0);
  return 0;
}
