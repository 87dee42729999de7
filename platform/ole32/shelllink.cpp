// The shell link object: IShellLinkW keeps the link's strings, IPersistFile::Save writes them as
// a shell-link file (header, link information with the target's local path, Unicode strings,
// the terminal block).
#include "shelllink.h"

#include <fileapi.h>
#include <errhandlingapi.h>
#include <handleapi.h>
#include <shobjidl.h>
#include <stringapiset.h>
#include <winuser.h>
#include <winplat/shelllink.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using winplat::ShellLinkHeader;

// Each string of the file is preceded by a 16-bit count of characters.
constexpr size_t kMaxStringChars = 0xFFFF;

// The length test comes first so that the three indexes are in range. "C:\x" passes, while "C:x"
// and paths starting with two backslashes fail.
bool is_drive_path(const std::u16string& p) {
  return p.size() >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) && p[1] == u':' &&
         p[2] == u'\\';
}

// Cuts a string that is too long and still returns S_OK; one place is kept for the terminator.
// With cch 4, "hello" becomes "hel" and a zero; with cch 1 only the zero is written.
HRESULT copy_out(const std::u16string& s, LPWSTR out, int cch) {
  if (!out || cch <= 0) return E_INVALIDARG;
  size_t n = s.size() < static_cast<size_t>(cch) - 1 ? s.size() : static_cast<size_t>(cch) - 1;
  std::memcpy(out, s.data(), n * sizeof(WCHAR));
  out[n] = 0;
  return S_OK;
}

// Checks a local copy before moving it into the field, so a refused value leaves the old one in
// place. An empty string is accepted and clears the field, which makes serialise leave that entry
// out.
HRESULT set_string(std::u16string& field, LPCWSTR value) {
  if (!value) return E_INVALIDARG;
  std::u16string s(value);
  if (s.size() > kMaxStringChars) return E_INVALIDARG;
  field = std::move(s);
  return S_OK;
}

// Writes the low byte first: 0x00000102 becomes 02 01 00 00.
void put32(std::vector<BYTE>& b, DWORD v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void put_wide(std::vector<BYTE>& b, const std::u16string& s) {
  for (char16_t c : s) {
    b.push_back(static_cast<BYTE>(c));
    b.push_back(static_cast<BYTE>(c >> 8));
  }
}
// A StringData entry: the count of characters, then the characters without a terminator.
void put_counted(std::vector<BYTE>& b, const std::u16string& s) {
  // Two bytes are enough for the count because set_string refuses anything longer than
  // kMaxStringChars. A string of 300 characters starts with 2C 01.
  b.push_back(static_cast<BYTE>(s.size()));
  b.push_back(static_cast<BYTE>(s.size() >> 8));
  put_wide(b, s);
}

// The first conversion call measures and the second fills. The length is passed explicitly, so no
// terminator is counted and callers add their own. If measuring fails, the result has one '?' for
// each UTF-16 unit.
std::string to_ansi(const std::u16string& s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string(s.size(), '?');
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The link information: a fixed local volume and the target's path, in the code page and in
// Unicode (header with the Unicode offsets), with an empty common path suffix.
void put_link_info(std::vector<BYTE>& b, const std::u16string& target) {
  const std::string ansi = to_ansi(target);
  const DWORD volume_size = winplat::kVolumeIDHeaderSize + 1;  // empty label
  const DWORD header = winplat::kLinkInfoHeaderSizeUnicode;
  // Offsets count from the start of this block, not of the file, and must follow the order in
  // which the bytes are pushed below; a change to one needs the same change to the other. For the
  // 8-character target "C:\a.txt", with one byte per character in the code page, suffix_at is
  // local_at + 9, local_unicode_at is local_at + 10, suffix_unicode_at is local_at + 28 and total
  // is local_at + 30.
  const DWORD volume_at = header;
  const DWORD local_at = volume_at + volume_size;
  const DWORD suffix_at = local_at + static_cast<DWORD>(ansi.size()) + 1;
  const DWORD local_unicode_at = suffix_at + 1;
  const DWORD suffix_unicode_at = local_unicode_at + static_cast<DWORD>(target.size() + 1) * 2;
  const DWORD total = suffix_unicode_at + 2;

  put32(b, total);
  put32(b, header);
  put32(b, winplat::kVolumeIDAndLocalBasePath);
  put32(b, volume_at);
  put32(b, local_at);
  put32(b, 0);  // no network share
  put32(b, suffix_at);
  put32(b, local_unicode_at);
  put32(b, suffix_unicode_at);
  // VolumeID: size, DRIVE_FIXED, serial number, label offset, the empty label.
  put32(b, volume_size);
  put32(b, 3);
  put32(b, 0);
  put32(b, winplat::kVolumeIDHeaderSize);
  b.push_back(0);
  b.insert(b.end(), ansi.begin(), ansi.end());
  b.push_back(0);
  b.push_back(0);  // common path suffix
  put_wide(b, target);
  // The first two zero bytes end the Unicode path; the last two are the empty Unicode suffix that
  // suffix_unicode_at points to.
  b.push_back(0);
  b.push_back(0);
  b.push_back(0);
  b.push_back(0);
}

// Holds the link's properties in memory until Save turns them into file bytes. The setters
// validate first and mark the object dirty only on success; the getters copy out through copy_out.
// Both interfaces share one reference count, which starts at one for the creator, and the last
// Release deletes the object.
class ShellLink final : public IShellLinkW, public IPersistFile {
 public:
  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Both bases derive from IUnknown, so the cast has to name one. IUnknown is answered through
    // IShellLinkW whichever interface is asked, because COM clients compare IUnknown pointers to
    // tell whether two interfaces belong to one object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellLinkW)) {
      *ppv = static_cast<IShellLinkW*>(this);
    } else if (IsEqualIID(riid, IID_IPersistFile) || IsEqualIID(riid, IID_IPersist)) {
      *ppv = static_cast<IPersistFile*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IShellLinkW
  HRESULT STDMETHODCALLTYPE GetPath(LPWSTR pszFile, int cch, WIN32_FIND_DATAW* pfd, DWORD) override {
    if (pfd) std::memset(pfd, 0, sizeof(*pfd));
    HRESULT hr = copy_out(path_, pszFile, cch);
    // With no path set, the buffer still receives an empty string and S_FALSE reports the absence;
    // a bad buffer keeps its error code.
    return SUCCEEDED(hr) && path_.empty() ? S_FALSE : hr;
  }
  HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR p, int cch) override { return copy_out(description_, p, cch); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR p) override { return changed(set_string(description_, p)); }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR p, int cch) override { return copy_out(workdir_, p, cch); }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR p) override { return changed(set_string(workdir_, p)); }
  HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR p, int cch) override { return copy_out(arguments_, p, cch); }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR p) override { return changed(set_string(arguments_, p)); }
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) override {
    if (!show) return E_POINTER;
    *show = show_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int show) override {
    // Only these three values are accepted, and the chosen one goes unchanged into the header's
    // ShowCommand.
    if (show != SW_SHOWNORMAL && show != SW_SHOWMAXIMIZED && show != SW_SHOWMINNOACTIVE) return E_INVALIDARG;
    show_ = show;
    dirty_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR p, int cch, int* index) override {
    if (!index) return E_POINTER;
    *index = icon_index_;
    return copy_out(icon_, p, cch);
  }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR p, int index) override {
    HRESULT hr = set_string(icon_, p);
    // The index changes only together with the path, so a refused path leaves the old pair intact.
    if (SUCCEEDED(hr)) icon_index_ = index;
    return changed(hr);
  }
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR p) override {
    if (!p) return E_INVALIDARG;
    std::u16string s(p);
    // MAX_PATH includes the terminator, so the longest accepted path has 259 characters. An empty
    // string fails the drive test, so a path once set can be replaced but not cleared.
    if (s.size() >= MAX_PATH || !is_drive_path(s)) return E_INVALIDARG;
    path_ = std::move(s);
    dirty_ = true;
    return S_OK;
  }

  // IPersistFile
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    if (!id) return E_POINTER;
    *id = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(LPCWSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Save(LPCWSTR name, BOOL remember) override {
    // A null name means the file remembered from an earlier Save; without one, file_ is empty and
    // the call is refused.
    std::u16string file = name ? std::u16string(name) : file_;
    if (file.empty()) return E_INVALIDARG;
    // The bytes are built before CREATE_ALWAYS empties an existing file, so the file is open only
    // while they are being written.
    std::vector<BYTE> bytes = serialise();
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The error is read before CloseHandle, which could overwrite the thread's last error.
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(h);
    if (!ok || written != bytes.size()) {
      DeleteFileW(file.c_str());  // a half-written link is worse than none
      // A short write can report success and leave error at 0, which HRESULT_FROM_WIN32 would turn
      // into S_OK; ERROR_WRITE_FAULT takes its place.
      return HRESULT_FROM_WIN32(error ? error : ERROR_WRITE_FAULT);
    }
    if (name && remember) file_ = file;
    dirty_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPWSTR* out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return file_.empty() ? S_FALSE : E_NOTIMPL;
  }

 private:
  // Wraps a setter's result: success marks the object dirty, even if the new value equals the old,
  // and the code is passed on unchanged.
  HRESULT changed(HRESULT hr) {
    if (SUCCEEDED(hr)) dirty_ = true;
    return hr;
  }

  std::vector<BYTE> serialise() const {
    ShellLinkHeader h{};
    h.HeaderSize = sizeof(ShellLinkHeader);
    h.LinkCLSID = CLSID_ShellLink;
    h.LinkFlags = winplat::kIsUnicode;
    // Each flag announces a block appended further down under the same emptiness test. A reader
    // finds the blocks by these flags and their fixed order, so flag, test and position must
    // change together.
    if (!path_.empty()) h.LinkFlags |= winplat::kHasLinkInfo;
    if (!description_.empty()) h.LinkFlags |= winplat::kHasName;
    if (!workdir_.empty()) h.LinkFlags |= winplat::kHasWorkingDir;
    if (!arguments_.empty()) h.LinkFlags |= winplat::kHasArguments;
    if (!icon_.empty()) h.LinkFlags |= winplat::kHasIconLocation;
    WIN32_FILE_ATTRIBUTE_DATA target{};
    // If the target can't be queried, for instance because it doesn't exist, the zeroed header
    // fields stay and the link is still written.
    if (!path_.empty() && GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &target)) {
      h.FileAttributes = target.dwFileAttributes;
      h.CreationTime = target.ftCreationTime;
      h.AccessTime = target.ftLastAccessTime;
      h.WriteTime = target.ftLastWriteTime;
      // The field has 32 bits, so a larger size keeps only its low part: a 5 GiB target is
      // recorded as 1 GiB.
      h.FileSize = target.nFileSizeLow;
    }
    h.IconIndex = icon_index_;
    h.ShowCommand = static_cast<DWORD>(show_);

    std::vector<BYTE> b(sizeof(h));
    std::memcpy(b.data(), &h, sizeof(h));  // the platform is little-endian, as the format
    if (!path_.empty()) put_link_info(b, path_);
    if (!description_.empty()) put_counted(b, description_);
    if (!workdir_.empty()) put_counted(b, workdir_);
    if (!arguments_.empty()) put_counted(b, arguments_);
    if (!icon_.empty()) put_counted(b, icon_);
    put32(b, 0);  // terminal block
    return b;
  }

  std::atomic<ULONG> refs_{1};
  // Save alone sets file_, and only when it is given a name and asked to remember it.
  std::u16string path_, description_, workdir_, arguments_, icon_, file_;
  int icon_index_ = 0;
  int show_ = SW_SHOWNORMAL;
  bool dirty_ = false;
};

}  // namespace

namespace ole32 {

IUnknown* new_shell_link() {
  auto* link = new (std::nothrow) ShellLink();
  // The cast picks one of the two IUnknown bases, the same one QueryInterface uses. The caller
  // owns the initial reference and must release it; null means the allocation failed.
  return link ? static_cast<IShellLinkW*>(link) : nullptr;
}

}  // namespace ole32
