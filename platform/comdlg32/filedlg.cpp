// The file dialogs. Without a screen the test user answers them (winplat/testuser.h); the
// answer is checked against the caller's record as the dialog would check what a person typed.
#include <windows.h>
#include <commdlg.h>
#include <winplat/testuser.h>

#include <algorithm>
#include <string>

namespace {

thread_local DWORD t_error = 0;

BOOL fail(DWORD code) {
  t_error = code;
  return FALSE;
}

std::vector<std::u16string> filter_strings(LPCWSTR filter) {
  std::vector<std::u16string> out;
  if (!filter) return out;
  // Pairs of terminated strings, ended by an empty one; a bounded walk against a filter that
  // never ends.
  for (size_t pairs = 0; *filter && pairs < 2 * 256; ++pairs) {
    std::u16string s(filter);
    filter += s.size() + 1;
    out.push_back(std::move(s));
  }
  return out;
}

BOOL file_dialog(LPOPENFILENAMEW ofn, bool save) {
  t_error = 0;
  if (!ofn) return fail(CDERR_INITIALIZATION);
  if (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)
    return fail(CDERR_STRUCTSIZE);
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return fail(CDERR_INITIALIZATION);
  winplat::testuser::FileDialogRecord rec;
  rec.owner = ofn->hwndOwner;
  rec.save = save;
  if (ofn->lpstrTitle) rec.title = ofn->lpstrTitle;
  if (ofn->lpstrInitialDir) rec.initial_dir = ofn->lpstrInitialDir;
  rec.filter = filter_strings(ofn->lpstrFilter);
  rec.flags = ofn->Flags;
  if (!winplat::testuser::take_file_dialog(&rec)) return FALSE;  // cancelled: no error

  std::u16string path = rec.answer;
  const size_t slash = path.find_last_of(u"\\/:");
  const size_t name_at = slash == std::u16string::npos ? 0 : slash + 1;
  if (name_at >= path.size()) return fail(FNERR_INVALIDFILENAME);
  size_t dot = path.find_last_of(u'.');
  if ((dot == std::u16string::npos || dot < name_at) && ofn->lpstrDefExt && *ofn->lpstrDefExt) {
    path += u'.';
    path += ofn->lpstrDefExt;
  }
  dot = path.find_last_of(u'.');
  const size_t needed = path.size() + 1;
  if (needed > ofn->nMaxFile) {
    // The characters the name needs, in the buffer's first character.
    ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(needed, 0xFFFF));
    return fail(FNERR_BUFFERTOOSMALL);
  }
  if (path.size() > 0xFFFF) return fail(FNERR_INVALIDFILENAME);
  std::copy(path.begin(), path.end(), ofn->lpstrFile);
  ofn->lpstrFile[path.size()] = 0;
  ofn->nFileOffset = static_cast<WORD>(name_at);
  if (dot == std::u16string::npos || dot < name_at) ofn->nFileExtension = static_cast<WORD>(path.size());
  else if (dot + 1 == path.size()) ofn->nFileExtension = 0;
  else ofn->nFileExtension = static_cast<WORD>(dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    const size_t n = std::min<size_t>(path.size() - name_at, ofn->nMaxFileTitle - 1);
    std::copy_n(path.begin() + static_cast<std::ptrdiff_t>(name_at), n, ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[n] = 0;
  }
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return file_dialog(lpofn, false); }
extern "C" BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return file_dialog(lpofn, true); }
extern "C" DWORD WINAPI CommDlgExtendedError(void) { return t_error; }
