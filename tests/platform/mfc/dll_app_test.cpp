// Modules written on the class library: a DLL with its own application loaded by a program that
// knows nothing of it, and a program started as a process of the machine.
#include <afxwin.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// What the DLL fixture counts (its own record has the same layout).
struct Counts {
  int init = 0;
  int exit = 0;
  int pretranslate = 0;
  int ok = 0;
  int destroyed = 0;
};

void install(const winplat::FreshRoot& root, const char* from, const std::string& to) {
  const std::string host = root.host(to);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::filesystem::copy_file(from, host, std::filesystem::copy_options::overwrite_existing);
}

void pump_all() {
  MSG msg;
  for (int i = 0; i < 50 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

TEST(ClassLibraryDll, ItsApplicationServesItsDialogInAPlainProgramsLoopAndEndsWithIt) {
  winplat::FreshRoot root;
  install(root, FIXTURE_MFCDLL, "Tools/mfcfix.dll");

  // InitInstance answering FALSE refuses the load.
  { std::ofstream(root.host("Windows/Temp/mfcdll-refuse")) << "x"; }
  EXPECT_EQ(LoadLibraryW(u"C:\\Tools\\mfcfix.dll"), nullptr);
  std::filesystem::remove(root.host("Windows/Temp/mfcdll-refuse"));

  HMODULE dll = LoadLibraryW(u"C:\\Tools\\mfcfix.dll");
  ASSERT_NE(dll, nullptr) << GetLastError();
  auto start = reinterpret_cast<void(WINAPI*)(void*)>(GetProcAddress(dll, "MfcFixtureStart"));
  auto show = reinterpret_cast<HWND(WINAPI*)(HWND)>(GetProcAddress(dll, "MfcFixtureShow"));
  ASSERT_TRUE(start && show);
  Counts counts;
  start(&counts);

  // A modeless dialog of the DLL in this program's own loop: its application's
  // PreTranslateMessage (reached only through the DLL's message hook) gives the dialog its
  // keyboard, so Enter ends it, and the dialog deletes its wrapper afterwards.
  HWND dlg = show(nullptr);
  ASSERT_TRUE(dlg);
  HWND edit = GetDlgItem(dlg, 1002);
  SetFocus(edit);
  PostMessageW(edit, WM_KEYDOWN, 'A', 1);
  PostMessageW(dlg, WM_TIMER, 1, 0);  // a temporary wrapper, freed by the hook
  pump_all();
  EXPECT_GE(counts.pretranslate, 1);
  PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
  pump_all();
  EXPECT_EQ(counts.ok, 1);
  EXPECT_EQ(counts.destroyed, 1);
  EXPECT_FALSE(IsWindow(dlg));

  // Unloaded with a dialog open: the window goes first, then the application ends.
  dlg = show(nullptr);
  ASSERT_TRUE(dlg);
  PostMessageW(dlg, WM_TIMER, 1, 0);
  pump_all();
  EXPECT_TRUE(FreeLibrary(dll));
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(counts.destroyed, 2);
  EXPECT_EQ(counts.exit, 1);
  // The program's loop goes on without the DLL's hook.
  PostMessageW(nullptr, WM_NULL, 0, 0);
  pump_all();
}

std::u16string read_utf16(const std::string& host) {
  std::ifstream f(host, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

TEST(ClassLibraryProgram, CommandTailAndTheEndOfTheProgram) {
  winplat::FreshRoot root;
  install(root, FIXTURE_MFCAPP, "Tools/mfc app.exe");
  install(root, FIXTURE_MFCAPP, "Tools/mfcapp.exe");
  struct Case {
    const char16_t* line;
    const char16_t* tail;
    DWORD code;
  };
  const Case cases[] = {
      {u"\"C:\\Tools\\mfc app.exe\" one \"two three\"", u"one \"two three\"", 3},
      {u"C:\\Tools\\mfcapp.exe   alpha", u"alpha", 3},
      {u"\"C:\\Tools\\mfc app.exe\"", u"", 3},
      {u"C:\\Tools\\mfcapp.exe", u"", 3},
      {u"C:\\Tools\\mfcapp.exe refuse", u"refuse", 7},  // InitInstance FALSE: ExitInstance's code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)).c_str());
    std::u16string line = c.line;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << GetLastError();
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, c.code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(read_utf16(root.host("Windows/Temp/mfcapp.txt")), c.tail);
  }
  // The tail without a process.
  WCHAR quoted[] = u"\"a b\"\tx";
  EXPECT_EQ(std::u16string(AfxCommandTail(quoted)), u"x");
}

}  // namespace
