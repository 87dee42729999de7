// FormatMessageW: the platform's table of system error texts (English, each ending in a line
// break as Windows keeps them) and the formatting of a message definition: inserts, escapes,
// line width, and the caller's or an allocated buffer.
#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

struct SystemText {
  DWORD id;
  const char* text;
};

// The errors this platform reports, with the texts Windows gives them.
constexpr SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_OPERATION_ABORTED, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_NO_SYSTEM_RESOURCES, "Insufficient system resources exist to complete the requested service."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_LANG_NOT_FOUND, "The specified resource language ID cannot be found in the image file."},
};

DWORD Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// The languages the table is in: English, and the neutral and default choices.
bool LanguageKnown(DWORD language) {
  if (language == 0 || language == LANG_USER_DEFAULT || language == MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT))
    return true;
  return language <= 0xFFFF && PRIMARYLANGID(language) == LANG_ENGLISH;
}

// The arguments of the inserts: the nth (from 1) as a pointer-sized value.
class Inserts {
 public:
  Inserts(va_list* list, bool array) : list_(list), array_(array) {}
  bool Has() const { return list_ != nullptr; }
  DWORD_PTR At(int n) const {
    if (array_) return reinterpret_cast<const DWORD_PTR*>(list_)[n - 1];
    va_list copy;
    va_copy(copy, *list_);
    DWORD_PTR value = 0;
    for (int i = 0; i < n; ++i) value = va_arg(copy, DWORD_PTR);
    va_end(copy);
    return value;
  }

 private:
  va_list* list_;
  bool array_;
};

std::u16string Number(unsigned long long value, int base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string out;
  do {
    out.insert(out.begin(), static_cast<char16_t>(digits[value % base]));
    value /= base;
  } while (value);
  return out;
}

// One insert by its format; false for a format this platform does not know.
bool FormatInsert(const std::u16string& format, DWORD_PTR value, std::u16string* out) {
  std::u16string f = format;
  if (!f.empty() && (f[0] == u'l' || f[0] == u'w' || f[0] == u'h')) f.erase(0, 1);
  if (f == u"s" || f == u"S") {
    const char16_t* text = reinterpret_cast<const char16_t*>(value);
    *out += text ? text : u"(null)";
  } else if (f == u"d" || f == u"i") {
    const long long v = static_cast<int>(static_cast<DWORD>(value));
    if (v < 0) *out += u'-';
    *out += Number(static_cast<unsigned long long>(v < 0 ? -v : v), 10, false);
  } else if (f == u"u") {
    *out += Number(static_cast<DWORD>(value), 10, false);
  } else if (f == u"x" || f == u"X") {
    *out += Number(static_cast<DWORD>(value), 16, f == u"X");
  } else {
    return false;
  }
  return true;
}

// The message definition formatted; a regular line break of the text is kept as "\r\n" (width
// 0) or becomes a space, a hard one (%n) stays. False with the error set when it cannot be.
bool Format(const std::u16string& text, DWORD flags, const Inserts& args, std::u16string* out) {
  const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  const bool ignore = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  constexpr char16_t kHardBreak = 0xFFFF;  // marks %n until the lines are laid out
  std::u16string body;
  bool ended = false;
  for (size_t i = 0; i < text.size() && !ended; ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      if (width == 0)
        body += u"\r\n";
      else
        body += u' ';
      continue;
    }
    if (c != u'%' || i + 1 == text.size()) {
      body += c;
      continue;
    }
    const char16_t e = text[++i];
    if (e == u'0') {
      ended = true;
    } else if (e == u'n') {
      body += kHardBreak;
    } else if (e >= u'1' && e <= u'9') {
      const size_t start = i - 1;
      int n = e - u'0';
      if (i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9') n = n * 10 + (text[++i] - u'0');
      std::u16string format = u"s";
      if (i + 1 < text.size() && text[i + 1] == u'!') {
        const size_t close = text.find(u'!', i + 2);
        if (close == std::u16string::npos) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return false;
        }
        format = text.substr(i + 2, close - i - 2);
        i = close;
      }
      if (ignore) {
        body += text.substr(start, i + 1 - start);
        continue;
      }
      if (!args.Has() || !FormatInsert(format, args.At(n), &body)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
    } else {
      // %% %. %! and "% " stand for their second character; any other is kept as written.
      body += e;
    }
  }
  if (width == 0 || width == FORMAT_MESSAGE_MAX_WIDTH_MASK) {
    for (char16_t c : body) *out += c == kHardBreak ? std::u16string(u"\r\n") : std::u16string(1, c);
    return true;
  }
  // Lines of at most width characters, broken at white space; a word longer than a line stands
  // alone on its line.
  size_t lineStart = out->size();
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] == kHardBreak) {
      *out += u"\r\n";
      lineStart = out->size();
      ++i;
      continue;
    }
    size_t end = i;
    while (end < body.size() && body[end] != u' ' && body[end] != kHardBreak) ++end;
    const size_t word = end - i;
    const size_t line = out->size() - lineStart;
    if (line > 0 && line + word > width) {
      while (out->size() > lineStart && out->back() == u' ') out->pop_back();
      *out += u"\r\n";
      lineStart = out->size();
    }
    *out += body.substr(i, word);
    i = end;
    while (i < body.size() && body[i] == u' ') {
      if (out->size() > lineStart) *out += u' ';
      ++i;
    }
  }
  return true;
}

}  // namespace

EXTERN_C DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                     LPWSTR lpBuffer, DWORD nSize, va_list* Arguments) {
  const bool fromString = (dwFlags & FORMAT_MESSAGE_FROM_STRING) != 0;
  const bool fromSystem = (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) != 0;
  const bool fromModule = (dwFlags & FORMAT_MESSAGE_FROM_HMODULE) != 0;
  if (!lpBuffer || (fromString && (fromSystem || fromModule)) || (!fromString && !fromSystem && !fromModule))
    return Fail(ERROR_INVALID_PARAMETER);
  std::u16string definition;
  if (fromString) {
    if (!lpSource) return Fail(ERROR_INVALID_PARAMETER);
    definition = static_cast<const char16_t*>(lpSource);
  } else {
    // No module of this platform carries a message table: a module is searched in vain, the
    // system's table holds the errors.
    if (!fromSystem) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    if (!LanguageKnown(dwLanguageId)) return Fail(ERROR_RESOURCE_LANG_NOT_FOUND);
    const SystemText* found = nullptr;
    for (const SystemText& t : kSystemTexts)
      if (t.id == dwMessageId) found = &t;
    if (!found) return Fail(ERROR_MR_MID_NOT_FOUND);
    for (const char* c = found->text; *c; ++c) definition += static_cast<char16_t>(*c);
    definition += u"\r\n";
  }
  std::u16string text;
  if (!Format(definition, dwFlags, Inserts(Arguments, (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0), &text))
    return 0;
  const size_t chars = text.size() + 1;
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (chars * sizeof(WCHAR) > 128000) return Fail(ERROR_MORE_DATA);
    const size_t room = chars > nSize ? chars : nSize;
    auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, room * sizeof(WCHAR)));
    if (!block) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(block, text.c_str(), chars * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(lpBuffer) = block;
  } else {
    if (chars > nSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpBuffer, text.c_str(), chars * sizeof(WCHAR));
  }
  return static_cast<DWORD>(text.size());
}
