// The machine's print processor through its exported entry points, loaded from the staged
// print-processor directory as the spooler loads it.
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>
#include <pattern_bytes.h>

#include <cstring>
#include <string>
#include <thread>

#include "printproc.h"
#include "simprinter.h"

namespace {

template <class F>
F bind(HMODULE m, const char* name) {
  FARPROC p = GetProcAddress(m, name);
  F f = nullptr;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

struct StagedProcessor : ::testing::Test {
  winplat::FreshRoot root{true};
  std::u16string printer = u"Tavrel RC8800 Series";
  std::u16string document = u"C:\\Windows\\Temp\\document.prn";
  HMODULE dll = nullptr;
  PFN_EnumPrintProcessorDatatypesW enum_datatypes = nullptr;
  PFN_OpenPrintProcessor open = nullptr;
  PFN_PrintDocumentOnPrintProcessor print = nullptr;
  PFN_ControlPrintProcessor control = nullptr;
  PFN_ClosePrintProcessor close = nullptr;
  PFN_GetPrintProcessorCapabilities caps = nullptr;

  void SetUp() override {
    const std::u16string path =
        std::u16string(u"C:\\Windows\\System32\\spool\\prtprocs\\x64\\") + simprintproc::kProcessorDll;
    dll = LoadLibraryW(path.c_str());
    ASSERT_NE(dll, nullptr) << GetLastError();
    enum_datatypes = bind<PFN_EnumPrintProcessorDatatypesW>(dll, "EnumPrintProcessorDatatypesW");
    open = bind<PFN_OpenPrintProcessor>(dll, "OpenPrintProcessor");
    print = bind<PFN_PrintDocumentOnPrintProcessor>(dll, "PrintDocumentOnPrintProcessor");
    control = bind<PFN_ControlPrintProcessor>(dll, "ControlPrintProcessor");
    close = bind<PFN_ClosePrintProcessor>(dll, "ClosePrintProcessor");
    caps = bind<PFN_GetPrintProcessorCapabilities>(dll, "GetPrintProcessorCapabilities");
    ASSERT_TRUE(enum_datatypes && open && print && control && close && caps);
  }
  void TearDown() override {
    if (dll) FreeLibrary(dll);
  }

  HANDLE open_job(const char16_t* datatype) {
    std::u16string type = datatype, name = u"Quarterly report";
    PRINTPROCESSOROPENDATA d{};
    d.pDatatype = type.data();
    d.pDocumentName = name.data();
    d.JobId = 7;
    d.pPrinterName = printer.data();
    return open(printer.data(), &d);
  }
  // Writes the spooled document the processor reads.
  void spool(const std::string& data) {
    HANDLE f = CreateFileW(document.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    CloseHandle(f);
  }
};

}  // namespace

TEST_F(StagedProcessor, OffersTheRawDataTypeOnly) {
  DWORD needed = 0, count = 5;
  EXPECT_FALSE(enum_datatypes(nullptr, nullptr, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(needed, sizeof(DATATYPES_INFO_1W) + sizeof(u"RAW"));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(enum_datatypes(nullptr, nullptr, 1, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  auto* rec = reinterpret_cast<DATATYPES_INFO_1W*>(buf.data());
  EXPECT_EQ(reinterpret_cast<BYTE*>(rec->pName), buf.data() + sizeof(DATATYPES_INFO_1W));
  EXPECT_EQ(std::u16string(rec->pName), u"RAW");
  EXPECT_FALSE(enum_datatypes(nullptr, nullptr, 2, buf.data(), needed, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

  std::u16string raw = u"RAW", emf = u"NT EMF 1.008";
  PRINTPROCESSOR_CAPS_1 c{};
  needed = 0;
  EXPECT_EQ(caps(raw.data(), 0, reinterpret_cast<LPBYTE>(&c), 8, &needed), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, sizeof c);
  ASSERT_EQ(caps(raw.data(), 0, reinterpret_cast<LPBYTE>(&c), sizeof c, &needed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(c.dwLevel, 1u);
  EXPECT_EQ(c.dwNupOptions, 1u);  // one page on a sheet
  EXPECT_EQ(c.dwPageOrderFlags, static_cast<DWORD>(NORMAL_PRINT));
  EXPECT_EQ(c.dwNumberOfCopies, 1u);
  EXPECT_EQ(caps(emf.data(), 0, reinterpret_cast<LPBYTE>(&c), sizeof c, &needed), static_cast<DWORD>(ERROR_INVALID_DATATYPE));

  EXPECT_EQ(open_job(u"NT EMF 1.008"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
}

TEST_F(StagedProcessor, ARawDocumentReachesThePrinterUnchanged) {
  const std::string data = PatternBytes(200 * 1024 + 5, 4);
  spool(data);
  const size_t before = simprinter::received_jobs().size();
  HANDLE h = open_job(u"raw");
  ASSERT_NE(h, nullptr) << GetLastError();
  ASSERT_TRUE(print(h, document.data())) << GetLastError();
  const auto jobs = simprinter::received_jobs();
  ASSERT_EQ(jobs.size(), before + 1);
  EXPECT_TRUE(simprinter::read_job(jobs.back()) == data);
  EXPECT_TRUE(close(h));
  EXPECT_FALSE(close(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(control(h, JOB_CONTROL_RESUME));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(StagedProcessor, APausedJobWaitsAndACancelledOnePrintsNothing) {
  const std::string data = PatternBytes(3000, 5);
  spool(data);
  const size_t before = simprinter::received_jobs().size();
  HANDLE h = open_job(u"RAW");
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(control(h, JOB_CONTROL_PAUSE));
  BOOL printed = FALSE;
  std::thread worker([&] { printed = print(h, document.data()); });
  Sleep(100);
  EXPECT_EQ(simprinter::received_jobs().size(), before);  // still held
  ASSERT_TRUE(control(h, JOB_CONTROL_RESUME));
  worker.join();
  EXPECT_TRUE(printed);
  auto jobs = simprinter::received_jobs();
  ASSERT_EQ(jobs.size(), before + 1);
  EXPECT_TRUE(simprinter::read_job(jobs.back()) == data);
  EXPECT_FALSE(control(h, 99));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(close(h));

  HANDLE cancelled = open_job(u"RAW");
  ASSERT_NE(cancelled, nullptr);
  ASSERT_TRUE(control(cancelled, JOB_CONTROL_CANCEL));
  EXPECT_FALSE(print(cancelled, document.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
  EXPECT_EQ(simprinter::received_jobs().size(), before + 1);
  EXPECT_TRUE(close(cancelled));
}
