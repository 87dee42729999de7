/*
 * Exercises the registry API through winplat, with keys and values that live in a root built anew
 * at the start of each test. RegKey owns one open handle, create_key, set_text and set_dword put
 * data in, and query, subkey_names and value_names read it back as plain C++ values that compare
 * with EXPECT_EQ. FreshRoot has to come before the first registry call of a test, as the calls
 * work on that root. Two tests also compare the count of open keys before and after, so a handle
 * left open there makes them fail.
 */
#include <winreg.h>

#include <winplat/registry.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using winplat::FreshRoot;

// An open key that is closed when the test is done with it.
class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY h) : h_(h) {}
  // Takes the handle out of the source, so exactly one of the two objects closes it. This is what
  // lets create_key return a key by value.
  RegKey(RegKey&& o) noexcept : h_(o.release()) {}
  RegKey& operator=(RegKey&& o) noexcept {
    // The key held so far is closed first; overwriting h_ directly would leave its handle open.
    reset();
    h_ = o.release();
    return *this;
  }
  ~RegKey() { reset(); }
  // Gives an API call the address to write a new handle to. A handle already held is closed first,
  // so one RegKey can serve for several opens without leaking.
  HKEY* out() {
    reset();
    return &h_;
  }
  HKEY get() const { return h_; }
  // Hands the duty to close over to the caller. The destructor then finds null and does nothing,
  // which the tests that call RegCloseKey themselves depend on.
  HKEY release() {
    HKEY h = h_;
    h_ = nullptr;
    return h;
  }
  void reset() {
    // An empty RegKey makes no close call, and clearing h_ afterwards keeps a second reset from
    // closing the same handle twice.
    if (h_) RegCloseKey(h_);
    h_ = nullptr;
  }

 private:
  HKEY h_ = nullptr;
};

// Opens the key if it exists and creates it with any missing parents if not. A failure is recorded
// with EXPECT_EQ because the ASSERT macros return without a value and so can't stand in a function
// that returns a RegKey; the test therefore runs on after it.
RegKey create_key(HKEY base, const char16_t* path) {
  RegKey k;
  EXPECT_EQ(RegCreateKeyExW(base, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), nullptr), ERROR_SUCCESS)
      << winplat::to_utf8(path);
  return k;
}

// UTF-16 text as the bytes of a registry value, with its terminator.
std::string text_bytes(std::u16string_view text) {
  std::u16string t(text);
  // The view need not be terminated, so the zero is added to a copy. With it, "abc" becomes 4
  // units and 8 bytes.
  t.push_back(u'\0');
  return std::string(reinterpret_cast<const char*>(t.data()), t.size() * 2);
}

// The stored size counts the terminator, so "A4" takes 6 bytes. A null or empty name writes the
// default value.
LSTATUS set_text(HKEY k, const char16_t* name, std::u16string_view text) {
  std::string b = text_bytes(text);
  return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(b.data()), static_cast<DWORD>(b.size()));
}

LSTATUS set_dword(HKEY k, const char16_t* name, DWORD v) {
  // The four bytes go in as they lie in memory, low byte first, which is why a stored 7 is later
  // compared with 07 00 00 00.
  return RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// What one read of a value gave. When the size query fails, rc holds the error, type is 0 and
// bytes is empty, so a test can look at rc alone.
struct Data {
  LSTATUS rc;
  DWORD type;
  std::string bytes;
};

// Reads in two calls: the first passes no buffer and learns the size, the second fetches the bytes
// into a string of that size. For a value of zero bytes the second call still runs, with a size of
// 0.
Data query(HKEY k, const char16_t* name) {
  DWORD type = 0, size = 0;
  LSTATUS rc = RegQueryValueExW(k, name, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return {rc, 0, {}};
  std::string b(size, '\0');
  rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(b.data()), &size);
  // The second call writes the byte count back to size, and the string is cut to that, so no
  // padding zeros can slip into a comparison.
  b.resize(size);
  return {rc, type, b};
}

// Collects the names by counting the index up until the call fails. Nothing may add or delete
// subkeys during the loop, or the indexes would shift.
std::vector<std::u16string> subkey_names(HKEY k) {
  std::vector<std::u16string> out;
  WCHAR name[300];
  for (DWORD i = 0;; ++i) {
    // Set anew in every pass, because the call replaces the capacity with the length of the name
    // it returned. A leftover 1 from a key named "a" would leave no room for the next name. 300 is
    // above the limit of 255 characters for a key name.
    DWORD cch = 300;
    LSTATUS rc = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
      // Running out of items is the expected way to end. Another error fails the test, and the
      // names found so far are still returned.
      EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
      return out;
    }
    out.emplace_back(name, cch);
  }
}

std::vector<std::u16string> value_names(HKEY k) {
  std::vector<std::u16string> out;
  // Room for the longest value name, 16383 characters, and its terminator. A buffer of that size
  // is better kept off the stack.
  std::vector<WCHAR> name(16384);
  for (DWORD i = 0;; ++i) {
    // As with subkeys, the capacity has to be restored for each call, since the call overwrites it
    // with the length of the name.
    DWORD cch = 16384;
    LSTATUS rc = RegEnumValueW(k, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
      EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
      return out;
    }
    out.emplace_back(name.data(), cch);
  }
}

}  // namespace

TEST(Registry, CreatesMissingParentsAndOpensWithoutRegardToCase) {
  FreshRoot root;
  // Counted before the first key is opened and compared once the inner block has closed its keys.
  const size_t open_before = winplat::registry_open_keys();
  {
    RegKey k;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tavrel\\RC8800\\Options", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, k.out(), &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    ASSERT_EQ(set_text(k.get(), u"Paper", u"A4"), ERROR_SUCCESS);

    RegKey again;
    // Differs from the first path in case and by a trailing separator, and must still reach the
    // same key, as the disposition and the value written through k confirm.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\tavrel\\rc8800\\OPTIONS\\", 0, nullptr, 0, KEY_READ,
                              nullptr, again.out(), &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_NE(again.get(), k.get());  // every open gives a handle of its own
    EXPECT_EQ(query(again.get(), u"paper").bytes, text_bytes(u"A4"));

    // Names keep the spelling they were created with.
    RegKey parent;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\TAVREL", 0, KEY_READ, parent.out()), ERROR_SUCCESS);
    EXPECT_EQ(subkey_names(parent.get()), std::vector<std::u16string>{u"RC8800"});

    // Starts as a made-up non-null number, so the null found after the failed open must have been
    // written by the call.
    HKEY h = reinterpret_cast<HKEY>(uintptr_t{0x1234});
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tavrel\\Missing", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(h, nullptr);
    // Here the whole path up to Options exists and only the last part is missing. The result is
    // the same as for a gap higher up.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tavrel\\RC8800\\Options\\Deeper", 0, KEY_READ, &h),
              ERROR_FILE_NOT_FOUND);

    // An empty subkey opens the key itself again; the old forms give back the same handle.
    RegKey self;
    ASSERT_EQ(RegOpenKeyExW(k.get(), u"", 0, KEY_READ, self.out()), ERROR_SUCCESS);
    EXPECT_NE(self.get(), k.get());
    EXPECT_EQ(query(self.get(), u"Paper").rc, ERROR_SUCCESS);
    // This h is a second copy of the handle in k, not a new open, so it isn't closed here; k
    // closes it once at the end of the block.
    ASSERT_EQ(RegOpenKeyW(k.get(), nullptr, &h), ERROR_SUCCESS);
    EXPECT_EQ(h, k.get());

    // The old creation form makes the whole path too.
    RegKey old_form;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print", old_form.out()),
              ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"system\\currentcontrolset", 0, KEY_READ, &h), ERROR_SUCCESS);
    // This handle came from a real open into a bare HKEY, so it needs a close by hand for the
    // count below to match.
    RegCloseKey(h);
  }
  // Stands outside the block because the RegKey destructors have to run before the count can
  // return to its old value.
  EXPECT_EQ(winplat::registry_open_keys(), open_before);
}

TEST(Registry, ChecksNamesAgainstTheWindowsLimits) {
  FreshRoot root;
  RegKey base;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Limits", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            base.out(), nullptr),
            ERROR_SUCCESS);
  // One name at the limit for a key, 255 characters, and one just past it.
  const std::u16string k255(255, u'k'), k256(256, u'k');
  // A path below base and the result of creating it. The limit applies to each part of a path, so
  // the long name fails even behind a short "x".
  struct Case {
    std::u16string path;
    LSTATUS rc;
  } cases[] = {
      {k255, ERROR_SUCCESS},
      {u"x\\" + k256, ERROR_INVALID_PARAMETER},
      {u"\\Leading", ERROR_BAD_PATHNAME},
      {u"Doubled\\\\Separator\\", ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    RegKey k;
    EXPECT_EQ(RegCreateKeyExW(base.get(), c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), nullptr),
              c.rc)
        << winplat::to_utf8(c.path);
  }
  // There is no "x" in the list: the path with the overlong second part is refused before its
  // first part is created. The doubled separator made one step, not an empty name in between.
  EXPECT_EQ(subkey_names(base.get()), (std::vector<std::u16string>{u"Doubled", k255}));
  RegKey nested;
  EXPECT_EQ(RegOpenKeyExW(base.get(), u"Doubled\\Separator", 0, KEY_READ, nested.out()), ERROR_SUCCESS);

  // Value names have a limit of their own, 16383 characters, far above that of key names.
  const std::u16string v16383(16383, u'v'), v16384(16384, u'v');
  EXPECT_EQ(set_dword(base.get(), v16383.c_str(), 1), ERROR_SUCCESS);
  EXPECT_EQ(set_dword(base.get(), v16384.c_str(), 1), ERROR_INVALID_PARAMETER);

  // Keys nest 512 levels deep and no deeper.
  std::u16string deep = u"d";
  // The loop runs 509 times and adds to the first "d", giving 510 levels. With Software and Limits
  // above them the deepest key sits at level 512.
  for (int i = 1; i < 512 - 2; ++i) deep += u"\\d";  // base is two levels down already
  RegKey d;
  EXPECT_EQ(RegCreateKeyExW(base.get(), deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, d.out(), nullptr),
            ERROR_SUCCESS);
  RegKey too_deep;
  // One short name below d would be level 513. The depth counts from the root of the hive, not
  // from the handle passed in.
  EXPECT_EQ(
      RegCreateKeyExW(d.get(), u"one-too-many", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, too_deep.out(), nullptr),
      ERROR_INVALID_PARAMETER);
}

TEST(Registry, QueryValueFollowsTheBufferRules) {
  FreshRoot root;
  RegKey k = create_key(HKEY_CURRENT_USER, u"Software\\Buffers");
  ASSERT_EQ(set_text(k.get(), u"Text", u"Tavrel"), ERROR_SUCCESS);  // 14 bytes with the terminator
  // buffer, give_cb and give_type choose which pointers are passed and which are null. cb goes in
  // as the buffer size and cb_after is expected back; copied marks the rows whose bytes are
  // compared.
  struct Case {
    const char* what;
    const char16_t* name;
    bool buffer;
    DWORD cb;
    bool give_cb;
    bool give_type;
    LSTATUS rc;
    DWORD cb_after;
    bool copied;
  } cases[] = {
      {"size only", u"Text", false, 0, true, true, ERROR_SUCCESS, 14, false},
      {"exact buffer", u"Text", true, 14, true, true, ERROR_SUCCESS, 14, true},
      {"large buffer", u"Text", true, 64, true, true, ERROR_SUCCESS, 14, true},
      {"one byte short", u"Text", true, 13, true, true, ERROR_MORE_DATA, 14, false},
      {"empty buffer", u"Text", true, 0, true, true, ERROR_MORE_DATA, 14, false},
      {"no type wanted", u"Text", true, 14, true, false, ERROR_SUCCESS, 14, true},
      {"existence only", u"Text", false, 0, false, false, ERROR_SUCCESS, 0, false},
      {"buffer without size", u"Text", true, 0, false, true, ERROR_INVALID_PARAMETER, 0, false},
      {"missing value", u"Nothing", true, 64, true, true, ERROR_FILE_NOT_FOUND, 64, false},
  };
  for (const auto& c : cases) {
    BYTE buf[64];
    // The fill differs from the stored text, so a call that returns success without copying can't
    // pass as a copy.
    std::memset(buf, 0xCC, sizeof buf);
    DWORD cb = c.cb, type = 0xDEAD;
    LSTATUS rc = RegQueryValueExW(k.get(), c.name, nullptr, c.give_type ? &type : nullptr, c.buffer ? buf : nullptr,
                                  c.give_cb ? &cb : nullptr);
    EXPECT_EQ(rc, c.rc) << c.what;
    // Compared on failure too. A buffer of 13 bytes reports the 14 needed, while a missing value
    // leaves the 64 that was passed in.
    if (c.give_cb) {
      EXPECT_EQ(cb, c.cb_after) << c.what;
    }
    // The type is looked at only after success, as no row states what a failed call leaves there.
    if (rc == ERROR_SUCCESS && c.give_type) {
      EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << c.what;
    }
    if (c.copied) {
      // Exactly 14 bytes are compared even for the 64-byte buffer, since the rest of it still
      // holds the fill.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 14), text_bytes(u"Tavrel")) << c.what;
    }
  }
}

TEST(Registry, SetValueStoresExactlyTheBytesGiven) {
  FreshRoot root;
  RegKey k = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Exact");
  // Eight bytes with the terminator. Its first 6 form the unterminated case, which must come back
  // as 6 bytes with no zero added.
  const std::string u = text_bytes(u"abc");
  // Bytes to store under a type, whether or not they suit it: a REG_DWORD of 3 bytes and a type
  // number outside the named ones are both kept. The strings with zeros inside are built with an
  // explicit length, as a plain literal would end at the first zero.
  struct Case {
    const char16_t* name;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {u"unterminated", REG_SZ, u.substr(0, 6)},
      {u"terminated", REG_SZ, u},
      {u"expand", REG_EXPAND_SZ, text_bytes(u"%TEMP%\\x")},
      {u"multi", REG_MULTI_SZ, text_bytes(std::u16string(u"a\0bc\0", 5))},
      {u"empty", REG_BINARY, ""},
      {u"zeros", REG_BINARY, std::string("\0\0\x01\0", 4)},
      {u"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
      {u"qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {u"short dword", REG_DWORD, std::string("\x01\x02\x03", 3)},
      {u"own type", 0x1234, "x"},
  };
  // Every case is written before the first is read back, so a write that disturbed another value
  // would show in the second loop.
  for (const auto& c : cases)
    ASSERT_EQ(RegSetValueExW(k.get(), c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                             static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
  for (const auto& c : cases) {
    Data d = query(k.get(), c.name);
    EXPECT_EQ(d.rc, ERROR_SUCCESS) << winplat::to_utf8(c.name);
    EXPECT_EQ(d.type, c.type) << winplat::to_utf8(c.name);
    EXPECT_EQ(d.bytes, c.bytes) << winplat::to_utf8(c.name);
  }

  // Writing again replaces type and size.
  ASSERT_EQ(set_dword(k.get(), u"terminated", 7), ERROR_SUCCESS);
  Data d = query(k.get(), u"terminated");
  EXPECT_EQ(d.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(d.bytes, std::string("\x07\0\0\0", 4));

  // A null pointer with a size of 4 is refused and must not leave a value behind, as the next
  // query checks. With a size of 0 the same null is accepted and makes an empty value.
  EXPECT_EQ(RegSetValueExW(k.get(), u"null", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(query(k.get(), u"null").rc, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValueExW(k.get(), u"null", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(query(k.get(), u"null").bytes, "");
}

TEST(Registry, TheDefaultValueHasAnEmptyName) {
  FreshRoot root;
  RegKey k = create_key(HKEY_CURRENT_USER, u"Software\\Default");
  EXPECT_EQ(query(k.get(), nullptr).rc, ERROR_FILE_NOT_FOUND);  // a new key has no default value
  ASSERT_EQ(set_text(k.get(), nullptr, u"dflt"), ERROR_SUCCESS);
  // Written with a null name and read with an empty one; the lines below go the other way round.
  // Both spellings mean the same value.
  EXPECT_EQ(query(k.get(), u"").bytes, text_bytes(u"dflt"));
  ASSERT_EQ(set_text(k.get(), u"", u"again"), ERROR_SUCCESS);
  EXPECT_EQ(query(k.get(), nullptr).bytes, text_bytes(u"again"));
  // Two writes under two forms of the name leave a single value, listed with an empty name.
  EXPECT_EQ(value_names(k.get()), std::vector<std::u16string>{u""});

  // RegGetValue reads the default value of a subkey through the same empty name.
  DWORD cb = 0;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Default", nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &cb),
            ERROR_SUCCESS);
  // "again" is 5 characters, and with the terminator 6 units of 2 bytes make 12.
  EXPECT_EQ(cb, 12u);

  ASSERT_EQ(RegDeleteValueW(k.get(), nullptr), ERROR_SUCCESS);
  EXPECT_EQ(query(k.get(), u"").rc, ERROR_FILE_NOT_FOUND);
  // Deleting the default value leaves nothing to delete a second time; it isn't merely emptied.
  EXPECT_EQ(RegDeleteValueW(k.get(), u""), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, NamesMatchWithoutRegardToCaseAndKeepTheirSpelling) {
  FreshRoot root;
  RegKey k = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Übersicht");
  ASSERT_EQ(set_dword(k.get(), u"PaperSize", 1), ERROR_SUCCESS);
  // Replaces the data of the first value but not its name, so the list shows "PaperSize" with the
  // number 2.
  ASSERT_EQ(set_dword(k.get(), u"PAPERSIZE", 2), ERROR_SUCCESS);
  EXPECT_EQ(value_names(k.get()), std::vector<std::u16string>{u"PaperSize"});
  EXPECT_EQ(query(k.get(), u"papersize").bytes, std::string("\x02\0\0\0", 4));

  ASSERT_EQ(set_dword(k.get(), u"Größe", 3), ERROR_SUCCESS);
  // Case is ignored beyond ASCII: ö matches Ö. The ß is written the same way in both spellings, so
  // no upper case of it is involved.
  EXPECT_EQ(query(k.get(), u"GRÖßE").rc, ERROR_SUCCESS);

  RegKey same;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\üBERSICHT", 0, KEY_READ, same.out()), ERROR_SUCCESS);
  EXPECT_EQ(query(same.get(), u"größe").rc, ERROR_SUCCESS);
  // Deletes through the second handle and then lists through the first, which shows that both
  // handles see one key and not a copy.
  EXPECT_EQ(RegDeleteValueW(same.get(), u"PAPERsize"), ERROR_SUCCESS);
  EXPECT_EQ(value_names(k.get()), std::vector<std::u16string>{u"Größe"});

  // A key created again under another spelling is the same key.
  DWORD disp = 0;
  RegKey twin;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ÜBERSICHT", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            twin.out(), &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegKey software = create_key(HKEY_LOCAL_MACHINE, u"software");
  // Classes is there although this test never creates it: SOFTWARE in a fresh root already has it.
  EXPECT_EQ(subkey_names(software.get()), (std::vector<std::u16string>{u"Classes", u"Übersicht"}));
}

TEST(Registry, EnumeratesSubkeysByNameAndValuesInCreationOrder) {
  FreshRoot root;
  RegKey k = create_key(HKEY_CURRENT_USER, u"Software\\Order");
  // The names are created out of order on purpose. The RegKey returned is dropped at once, which
  // closes the handle but leaves the key. '_' is 0x5F, above 'Z' at 0x5A but below 'a' at 0x61, so
  // comparing in lower case would put "_under" first.
  for (const char16_t* name : {u"beta", u"Alpha", u"_under", u"gamma", u"Delta", u"alpha2"}) create_key(k.get(), name);
  // Without regard to case, and '_' sorts after the letters as it does in upper case.
  EXPECT_EQ(subkey_names(k.get()),
            (std::vector<std::u16string>{u"Alpha", u"alpha2", u"beta", u"Delta", u"gamma", u"_under"}));

  // Neither sorted nor reverse sorted, so only creation order can give this list back.
  for (const char16_t* name : {u"z", u"a", u"M"}) ASSERT_EQ(set_dword(k.get(), name, 0), ERROR_SUCCESS);
  EXPECT_EQ(value_names(k.get()), (std::vector<std::u16string>{u"z", u"a", u"M"}));
  ASSERT_EQ(RegDeleteValueW(k.get(), u"a"), ERROR_SUCCESS);
  // The new value goes to the end and doesn't fill the gap that "a" left between "z" and "M".
  ASSERT_EQ(set_dword(k.get(), u"b", 0), ERROR_SUCCESS);
  ASSERT_EQ(set_dword(k.get(), u"Z", 9), ERROR_SUCCESS);  // rewriting keeps the place
  EXPECT_EQ(value_names(k.get()), (std::vector<std::u16string>{u"z", u"M", u"b"}));
}

TEST(Registry, EnumerationFollowsTheBufferRules) {
  FreshRoot root;
  RegKey k = create_key(HKEY_CURRENT_USER, u"Software\\EnumBuffers");
  RegKey printer;
  // A writable array, because the API takes the class name as a pointer to non-const text.
  WCHAR cls[] = u"PrinterClass";
  ASSERT_EQ(RegCreateKeyExW(k.get(), u"Printer", 0, cls, 0, KEY_ALL_ACCESS, nullptr, printer.out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(set_dword(k.get(), u"Duplex", 0x01020304), ERROR_SUCCESS);

  WCHAR name[32];
  // The count goes in as a capacity with the terminator and comes out as a length without it:
  // "Printer" needs 8 and reports 7.
  DWORD cch = 7;  // "Printer" without room for the terminator
  EXPECT_EQ(RegEnumKeyExW(k.get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = 8;
  FILETIME ft{};
  ASSERT_EQ(RegEnumKeyExW(k.get(), 0, name, &cch, nullptr, nullptr, nullptr, &ft), ERROR_SUCCESS);
  EXPECT_EQ(cch, 7u);
  EXPECT_EQ(std::u16string(name), u"Printer");
  EXPECT_NE(ft.dwHighDateTime, 0u);
  WCHAR cbuf[32];
  // "PrinterClass" has 12 characters, so 12 is one short and 13 just fits. The class buffer
  // follows the same rule as the name buffer.
  DWORD ccls = 12;
  cch = 32;
  EXPECT_EQ(RegEnumKeyExW(k.get(), 0, name, &cch, nullptr, cbuf, &ccls, nullptr), ERROR_MORE_DATA);
  ccls = 13;
  // cch isn't set again after the failed call, so that call must have left a capacity in it that
  // still holds "Printer" and its terminator.
  ASSERT_EQ(RegEnumKeyExW(k.get(), 0, name, &cch, nullptr, cbuf, &ccls, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(cbuf), u"PrinterClass");
  EXPECT_EQ(ccls, 12u);
  cch = 32;
  // The key has one subkey, so index 1 is the first one past the end. The name buffer is large
  // enough, which leaves no other cause for an error.
  EXPECT_EQ(RegEnumKeyExW(k.get(), 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // This form takes the capacity by value and reports no length, but the terminator counts here as
  // well: 7 fails and 8 succeeds.
  EXPECT_EQ(RegEnumKeyW(k.get(), 0, name, 7), ERROR_MORE_DATA);
  EXPECT_EQ(RegEnumKeyW(k.get(), 0, name, 8), ERROR_SUCCESS);

  cch = 6;  // "Duplex" without room for the terminator
  EXPECT_EQ(RegEnumValueW(k.get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  BYTE data[4];
  // One byte less than the DWORD needs, while the name has enough room at 7, so the failure comes
  // from the data alone.
  DWORD type = 0, cb = 3;
  cch = 7;
  EXPECT_EQ(RegEnumValueW(k.get(), 0, name, &cch, nullptr, &type, data, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 4u);
  // Only the name capacity is restored. cb already holds the 4 that the failed call reported,
  // which is just the size needed now.
  cch = 7;
  ASSERT_EQ(RegEnumValueW(k.get(), 0, name, &cch, nullptr, &type, data, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cch, 6u);
  EXPECT_EQ(std::u16string(name), u"Duplex");
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // 0x01020304 lies in memory with its low byte first.
  EXPECT_EQ(std::memcmp(data, "\x04\x03\x02\x01", 4), 0);
  cch = 32;
  EXPECT_EQ(RegEnumValueW(k.get(), 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST(Registry, QueryInfoKeyReportsCountsAndLongestNames) {
  FreshRoot root;
  RegKey k;
  WCHAR cls[] = u"Settings";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Info", 0, cls, 0, KEY_ALL_ACCESS, nullptr, k.out(),
                            nullptr),
            ERROR_SUCCESS);
  create_key(k.get(), u"a");
  create_key(k.get(), u"abcdef");
  // Ten bytes against the 2 bytes of an empty string with its terminator, so the longest data is
  // 10. The longest name belongs to the other value, which shows that the two maxima are found
  // independently.
  const std::string ten(10, 'x');
  ASSERT_EQ(RegSetValueExW(k.get(), u"n", 0, REG_BINARY, reinterpret_cast<const BYTE*>(ten.data()), 10),
            ERROR_SUCCESS);
  ASSERT_EQ(set_text(k.get(), u"longname", u""), ERROR_SUCCESS);

  WCHAR cbuf[16];
  // max_cls starts at 9 because its expected result is 0; starting from 0, a call that never wrote
  // it would go unnoticed.
  DWORD ccls = 16, subkeys = 0, max_sub = 0, max_cls = 9, values = 0, max_name = 0, max_data = 0;
  FILETIME ft{};
  ASSERT_EQ(RegQueryInfoKeyW(k.get(), cbuf, &ccls, nullptr, &subkeys, &max_sub, &max_cls, &values, &max_name,
                             &max_data, nullptr, &ft),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(cbuf), u"Settings");
  EXPECT_EQ(ccls, 8u);
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(max_sub, 6u);
  // The longest class is that of the subkeys, which have none. The "Settings" of the key itself
  // doesn't count.
  EXPECT_EQ(max_cls, 0u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_name, 8u);
  EXPECT_EQ(max_data, 10u);
  EXPECT_NE(ft.dwHighDateTime, 0u);

  // "Settings" fills 8 characters and leaves no room for a terminator. The length reported is
  // still 8, without it.
  ccls = 8;
  EXPECT_EQ(RegQueryInfoKeyW(k.get(), cbuf, &ccls, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_MORE_DATA);
  EXPECT_EQ(ccls, 8u);
}

TEST(Registry, KeysWithSubkeysAreNotDeletedOneByOne) {
  FreshRoot root;
  RegKey base = create_key(HKEY_CURRENT_USER, u"Software\\Del");
  // The handle stays open for the whole test, so the deletion of Child below also shows that an
  // open handle doesn't prevent it.
  RegKey leaf = create_key(base.get(), u"Parent\\Child");
  // Refused while Child exists, and the listing that follows confirms that Parent is untouched.
  // Once Child is deleted the same call succeeds.
  EXPECT_EQ(RegDeleteKeyW(base.get(), u"Parent"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(subkey_names(base.get()), std::vector<std::u16string>{u"Parent"});
  EXPECT_EQ(RegDeleteKeyW(base.get(), u"parent\\CHILD"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(base.get(), u"Parent\\Child"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(base.get(), u"Parent"), ERROR_SUCCESS);
  // Null and empty differ here: null is a bad parameter, while an empty name means the key of the
  // handle. For a predefined key that is the root itself, which can't be deleted.
  EXPECT_EQ(RegDeleteKeyW(base.get(), nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(base.get(), u"never-set"), ERROR_FILE_NOT_FOUND);

  // An empty subkey deletes the key of the handle itself.
  RegKey self = create_key(base.get(), u"Self");
  EXPECT_EQ(RegDeleteKeyW(self.get(), u""), ERROR_SUCCESS);
  EXPECT_TRUE(subkey_names(base.get()).empty());
}

TEST(Registry, HandlesToDeletedKeysStayDeleted) {
  FreshRoot root;
  RegKey base = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Gone");
  RegKey doomed = create_key(base.get(), u"Doomed");
  ASSERT_EQ(RegDeleteKeyW(base.get(), u"Doomed"), ERROR_SUCCESS);

  WCHAR name[16];
  DWORD cch = 16;
  HKEY h = nullptr;
  // From here the handle is still valid but its key is gone, so the error is ERROR_KEY_DELETED and
  // not ERROR_INVALID_HANDLE. Reading, writing, listing, creating below it and opening it again
  // all give that error.
  EXPECT_EQ(query(doomed.get(), u"x").rc, ERROR_KEY_DELETED);
  EXPECT_EQ(set_dword(doomed.get(), u"x", 1), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyExW(doomed.get(), 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(doomed.get(), u"sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegOpenKeyExW(doomed.get(), nullptr, 0, KEY_READ, &h), ERROR_KEY_DELETED);

  // A new key of the same name is another key.
  RegKey reborn = create_key(base.get(), u"Doomed");
  EXPECT_EQ(set_dword(reborn.get(), u"x", 1), ERROR_SUCCESS);
  // The old handle stays tied to the deleted key, even now that the name leads to a live key
  // again.
  EXPECT_EQ(query(doomed.get(), u"x").rc, ERROR_KEY_DELETED);
  // A handle to a deleted key must still be closed, and the close succeeds. release keeps the
  // destructor from closing it a second time.
  EXPECT_EQ(RegCloseKey(doomed.release()), ERROR_SUCCESS);

  // A tree goes with everything below it, and handles below it see that.
  RegKey deep = create_key(base.get(), u"Tree\\A\\B");
  ASSERT_EQ(set_dword(deep.get(), u"v", 1), ERROR_SUCCESS);
  // Delete tree removes a key that has subkeys, which RegDeleteKeyW refuses to do. The handle to
  // B, two levels below, then reports its key as deleted.
  EXPECT_EQ(RegDeleteTreeW(base.get(), u"TREE"), ERROR_SUCCESS);
  EXPECT_EQ(query(deep.get(), u"v").rc, ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteTreeW(base.get(), u"Tree"), ERROR_FILE_NOT_FOUND);

  // Without a subkey the key stays and is emptied.
  create_key(base.get(), u"Doomed\\Inner");
  // reborn holds the value x and the subkey Inner at this point. Both go, but the key itself and
  // its handle live on, as the write at the end shows.
  ASSERT_EQ(RegDeleteTreeW(reborn.get(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(subkey_names(reborn.get()).empty());
  EXPECT_TRUE(value_names(reborn.get()).empty());
  EXPECT_EQ(set_dword(reborn.get(), u"after", 1), ERROR_SUCCESS);
}

// The whole-key read gives each value as RegQueryValueExW gives it, in the key's order, and fails
// as it does for a key that is gone.
TEST(Registry, AllValuesAtOnceAreWhatEachQueryGives) {
  FreshRoot root;
  RegKey k = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Batch");
  ASSERT_EQ(set_text(k.get(), u"Name", u"Tavrel"), ERROR_SUCCESS);
  ASSERT_EQ(set_dword(k.get(), u"Attributes", 0x40), ERROR_SUCCESS);
  ASSERT_EQ(set_text(k.get(), nullptr, u"default"), ERROR_SUCCESS);
  // Larger than 65535 bytes, so a size kept in 16 bits anywhere on the way would lose part of it.
  const std::string big(70000, '\x5a');
  ASSERT_EQ(RegSetValueExW(k.get(), u"Big", 0, REG_BINARY, reinterpret_cast<const BYTE*>(big.data()),
                           static_cast<DWORD>(big.size())),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k.get(), u"Empty", 0, REG_MULTI_SZ, nullptr, 0), ERROR_SUCCESS);
  ASSERT_EQ(set_dword(k.get(), u"ATTRIBUTES", 0x41), ERROR_SUCCESS);  // the same value, spelt otherwise

  std::vector<winplat::RegistryValue> all;
  ASSERT_EQ(winplat::registry_values(k.get(), &all), ERROR_SUCCESS);
  const std::vector<std::u16string> names = value_names(k.get());
  // Fatal on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(all.size(), names.size());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].name, names[i]);
    // The name comes from the enumeration and the value from a query of its own, so three ways of
    // reading the key have to agree. The default value takes part through its empty name.
    const Data d = query(k.get(), names[i].c_str());
    ASSERT_EQ(d.rc, ERROR_SUCCESS);
    EXPECT_EQ(all[i].type, d.type) << winplat::to_utf8(names[i]);
    EXPECT_EQ(all[i].data, d.bytes) << winplat::to_utf8(names[i]);
  }

  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Batch"), ERROR_SUCCESS);
  // all is still full from the first call. A failed read has to clear it, so that old values can't
  // be taken for those of the deleted key.
  EXPECT_EQ(winplat::registry_values(k.get(), &all), ERROR_KEY_DELETED);
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(winplat::registry_values(nullptr, &all), ERROR_INVALID_HANDLE);
}

TEST(Registry, RefusesHandlesItDidNotGive) {
  FreshRoot root;
  const size_t open_before = winplat::registry_open_keys();
  RegKey k = create_key(HKEY_CURRENT_USER, u"Software\\Handles");
  // Taken out of k so that its destructor doesn't close the number again after the close below.
  HKEY closed = k.release();
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
  // Null, a handle already closed, a made-up number and one close to the predefined keys. No key
  // is opened after the close, so the closed number can't have been given out again in the
  // meantime.
  for (HKEY bad : {static_cast<HKEY>(nullptr), closed, reinterpret_cast<HKEY>(uintptr_t{0x12345678}),
                   reinterpret_cast<HKEY>(uintptr_t{0x80000050})}) {
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(bad, u"x", nullptr, nullptr, nullptr, &cb), ERROR_INVALID_HANDLE);
    EXPECT_EQ(set_dword(bad, u"x", 1), ERROR_INVALID_HANDLE);
  }
  // The second close and the refused calls must leave the count alone; only the one real open and
  // its close may change it.
  EXPECT_EQ(winplat::registry_open_keys(), open_before);
}

TEST(Registry, PredefinedKeysHaveTheirWindowsValues) {
  FreshRoot root;
  // The predefined keys are 32-bit numbers widened with their sign, which fills the upper half of
  // a 64-bit handle with ones.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT), uintptr_t{0xFFFFFFFF80000000});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER), uintptr_t{0xFFFFFFFF80000001});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE), uintptr_t{0xFFFFFFFF80000002});
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HKEY_USERS), uintptr_t{0xFFFFFFFF80000003});

  RegKey k = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Predefined");
  ASSERT_EQ(set_dword(k.get(), u"v", 5), ERROR_SUCCESS);
  // A value kept in 32 bits still names the key; closing a predefined key does nothing.
  HKEY narrow = reinterpret_cast<HKEY>(uintptr_t{0x80000002});
  // With no type, data or size pointer the call only tells whether a value of a permitted type
  // exists.
  EXPECT_EQ(RegGetValueW(narrow, u"SOFTWARE\\Predefined", u"v", RRF_RT_DWORD, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Predefined", u"v", RRF_RT_DWORD, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);

  // HKEY_CLASSES_ROOT shows HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
  RegKey ext = create_key(HKEY_CLASSES_ROOT, u".rcx");
  // The default value is written through HKEY_CLASSES_ROOT and then measured through
  // HKEY_LOCAL_MACHINE. "RC8800.Job" is 10 characters, with the terminator 11, so 22 bytes.
  ASSERT_EQ(set_text(ext.get(), nullptr, u"RC8800.Job"), ERROR_SUCCESS);
  DWORD cb = 0;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.rcx", nullptr, RRF_RT_REG_SZ, nullptr, nullptr,
                         &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(cb, 22u);

  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u".DEFAULT", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, EachUserHasACurrentUserHiveOfTheirOwn) {
  FreshRoot root;
  // The user name is a setting of the root, and changing it within the process switches which hive
  // HKEY_CURRENT_USER means from the next call on.
  ASSERT_TRUE(winplat::set_root_setting("UserName", "alice"));
  RegKey shared = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared");
  ASSERT_EQ(set_dword(shared.get(), u"machine", 1), ERROR_SUCCESS);
  {
    // The block closes this key before the user changes, so no handle into alice's hive is open
    // when the name becomes "bob".
    RegKey k = create_key(HKEY_CURRENT_USER, u"Software\\Mine");
    ASSERT_EQ(set_text(k.get(), u"who", u"alice"), ERROR_SUCCESS);
  }
  const std::string alice_file = winplat::registry_hive_file(HKEY_CURRENT_USER);
  EXPECT_TRUE(std::filesystem::exists(alice_file));

  ASSERT_TRUE(winplat::set_root_setting("UserName", "bob"));
  EXPECT_NE(winplat::registry_hive_file(HKEY_CURRENT_USER), alice_file);
  HKEY h = nullptr;
  // The same path that alice created is missing for bob, while the value under HKEY_LOCAL_MACHINE
  // below stays visible to both.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mine", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", u"machine", RRF_RT_DWORD, nullptr, nullptr,
                         nullptr),
            ERROR_SUCCESS);

  // User names, like Windows account names, do not depend on case.
  ASSERT_TRUE(winplat::set_root_setting("UserName", "ALICE"));
  EXPECT_EQ(winplat::registry_hive_file(HKEY_CURRENT_USER), alice_file);
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Mine", u"who", RRF_RT_REG_SZ, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
}

TEST(Registry, GetValueRestrictsTypesAndTerminatesText) {
  FreshRoot root;
  // Set in upper case and used in lower case in the stored text, so expansion has to find the
  // variable without regard to case.
  ASSERT_EQ(::setenv("RC_REGTEST_DIR", "C:\\Data", 1), 0);
  RegKey k = create_key(HKEY_CURRENT_USER, u"Software\\Get");
  // Stores bytes under a type as they are. A failed ASSERT_EQ in here leaves only the lambda, not
  // the test.
  auto raw = [&](const char16_t* name, DWORD type, const std::string& bytes) {
    ASSERT_EQ(RegSetValueExW(k.get(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  };
  raw(u"dw", REG_DWORD, std::string("\x2a\0\0\0", 4));
  raw(u"bin4", REG_BINARY, "1234");
  raw(u"bin8", REG_BINARY, "12345678");
  raw(u"sz", REG_SZ, text_bytes(u"abc").substr(0, 6));  // stored without its terminator
  raw(u"exp", REG_EXPAND_SZ, text_bytes(u"%rc_regtest_dir%\\x %UNSET_RC_VAR%"));
  raw(u"multi", REG_MULTI_SZ, text_bytes(std::u16string(u"a\0b", 3)));  // one terminator only

  // type and bytes matter only in rows that expect success. RRF_RT_DWORD also accepts 4 bytes of
  // binary data, so "bin4" passes and the 8 bytes of "bin8" are a mismatch. An unset variable
  // stays in the text as written, and flags that permit no type are refused.
  struct Case {
    const char16_t* name;
    DWORD flags;
    LSTATUS rc;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {u"dw", RRF_RT_REG_DWORD, ERROR_SUCCESS, REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {u"dw", RRF_RT_REG_SZ | RRF_RT_REG_BINARY, ERROR_UNSUPPORTED_TYPE, 0, ""},
      {u"bin4", RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY, "1234"},
      {u"bin8", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, 0, ""},
      {u"bin8", RRF_RT_QWORD, ERROR_SUCCESS, REG_BINARY, "12345678"},
      {u"bin8", RRF_RT_REG_BINARY, ERROR_SUCCESS, REG_BINARY, "12345678"},
      {u"sz", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, text_bytes(u"abc")},
      {u"exp", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, text_bytes(u"C:\\Data\\x %UNSET_RC_VAR%")},
      {u"exp", RRF_RT_ANY | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ,
       text_bytes(u"%rc_regtest_dir%\\x %UNSET_RC_VAR%")},
      {u"exp", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0, ""},
      {u"exp", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ,
       text_bytes(u"%rc_regtest_dir%\\x %UNSET_RC_VAR%")},
      {u"multi", RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS, REG_MULTI_SZ, text_bytes(std::u16string(u"a\0b\0", 4))},
      {u"missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0, ""},
      {u"dw", 0, ERROR_INVALID_PARAMETER, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string what = winplat::to_utf8(c.name) + " flags " + std::to_string(c.flags);
    DWORD type = 0, cb = 0;
    // Asks for the size first. Rows that expect an error are complete after this call.
    LSTATUS rc = RegGetValueW(k.get(), nullptr, c.name, c.flags, &type, nullptr, &cb);
    EXPECT_EQ(rc, c.rc) << what;
    if (rc != ERROR_SUCCESS) continue;
    // Filled with a byte other than zero, so a terminator found in the result was written by the
    // call. "sz" is stored in 6 bytes and must come back in 8.
    std::string buf(cb, '\xCC');
    ASSERT_EQ(RegGetValueW(k.get(), nullptr, c.name, c.flags, &type, buf.data(), &cb), ERROR_SUCCESS) << what;
    EXPECT_EQ(type, c.type) << what;
    // cb now holds the size given by the second call, so only the bytes it reports as written are
    // compared.
    EXPECT_EQ(buf.substr(0, cb), c.bytes) << what;
  }

  // Through a subkey path, and with the buffer cleared when the data does not fit.
  BYTE small[4];
  std::memset(small, 0xFF, sizeof small);
  // Four bytes for text that needs 8, counting the terminator that was never stored. cb comes back
  // as the 8, and the 0xFF bytes must have turned to zero.
  DWORD cb = sizeof small;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\Get", u"sz", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr,
                         small, &cb),
            ERROR_MORE_DATA);
  EXPECT_EQ(cb, 8u);
  EXPECT_EQ(std::memcmp(small, "\0\0\0\0", 4), 0);
  ::unsetenv("RC_REGTEST_DIR");
}

TEST(Registry, AnsiFormsConvertTextValues) {
  FreshRoot root;
  RegKey k;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Ansi\\Größe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            k.out(), &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegKey wide;
  // Opens through the wide form what the narrow form created, so the name must have been converted
  // from UTF-8 and not widened byte by byte.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Ansi\\GRÖßE", 0, KEY_READ, wide.out()), ERROR_SUCCESS);

  const char greeting[] = "Grüße";  // 7 bytes and the terminator
  // The size counts bytes of the narrow text, here 8. After conversion the value holds 6 units in
  // 12 bytes, as the wide query shows.
  ASSERT_EQ(RegSetValueExA(k.get(), "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(greeting), sizeof greeting),
            ERROR_SUCCESS);
  Data d = query(wide.get(), u"Text");
  EXPECT_EQ(d.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(d.bytes, text_bytes(u"Grüße"));

  ASSERT_EQ(set_text(wide.get(), u"Wide", u"Ünï"), ERROR_SUCCESS);
  char buf[16];
  // One byte short of the narrow text. The wide value takes 8 bytes, so the 6 reported is the size
  // after conversion, and the next call can use it unchanged.
  DWORD type = 0, cb = 5;
  EXPECT_EQ(RegQueryValueExA(k.get(), "wide", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 6u);  // two bytes each for Ü and ï, one for n, one terminator
  ASSERT_EQ(RegQueryValueExA(k.get(), "wide", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "Ünï");

  // Binary data passes unchanged both ways.
  const BYTE bin[] = {0xC3, 0x00, 0xFF};
  // These bytes are not valid UTF-8 and have a zero in the middle, so treating them as text would
  // change or shorten them.
  ASSERT_EQ(RegSetValueExA(k.get(), "Bin", 0, REG_BINARY, bin, 3), ERROR_SUCCESS);
  EXPECT_EQ(query(wide.get(), u"Bin").bytes, std::string("\xC3\0\xFF", 3));
  EXPECT_EQ(RegDeleteValueA(k.get(), "BIN"), ERROR_SUCCESS);
  // The key still has its subkey, and the narrow form refuses for the same reason as the wide one.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Ansi"), ERROR_ACCESS_DENIED);
}

namespace {

// A root without its registry folder, or one whose folder goes away while the process uses it,
// gets the folder back at the next call, and keys written there are kept.
TEST(Registry, RootWithoutItsRegistryFolderGetsOne) {
  FreshRoot root;
  const std::filesystem::path folder = std::filesystem::path(root.path()) / "registry";
  // The first round removes the folder before any registry call, the second after the calls of the
  // first round have used it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before the first call" : "after calls");
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(std::filesystem::exists(folder));
    {
      // Closed at the end of the block, so the read below goes through a fresh open and not
      // through the handle that wrote the value.
      RegKey k = create_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tavrel\\Folder");
      ASSERT_EQ(set_text(k.get(), u"Round", round == 0 ? u"first" : u"second"), ERROR_SUCCESS);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    RegKey k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tavrel\\Folder", 0, KEY_READ, k.out()), ERROR_SUCCESS);
    // Zeroed and longer than either text, so it can be read as a terminated string. The two rounds
    // store different words, so a value left from the first can't satisfy the second.
    char16_t text[16] = {};
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(k.get(), u"Round", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), round == 0 ? u"first" : u"second");
  }
}

}  // namespace
