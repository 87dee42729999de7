// DOCUMENTEVENT_QUERYFILTER: an interface DLL that lists the document events it wants gets only
// those (and CREATEDCPRE, which GDI always sends); one that does not answer gets them all.
#include <windows.h>
#include <winddiui.h>

#include <gtest/gtest.h>

#include "fixture_printer.h"

namespace {

using fixture::Lines;

// The document events the fixture interface DLL reported while a one-page document printed.
Lines EventsOfOnePage() {
  HDC hdc = CreateDCW(u"WINSPOOL", fixture::kPrinter, nullptr, nullptr);
  EXPECT_NE(hdc, nullptr) << GetLastError();
  if (!hdc) return {};
  std::u16string name = u"Doc", out = u"C:\\out.prn";
  DOCINFOW di{sizeof di, name.c_str(), out.c_str(), nullptr, 0};
  EXPECT_GT(StartDocW(hdc, &di), 0);
  EXPECT_GT(StartPage(hdc), 0);
  EXPECT_GT(EndPage(hdc), 0);
  EXPECT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
  Lines ui;
  for (const auto& line : fixture::calls())
    if (line.rfind("ui ", 0) == 0) ui.push_back(line.substr(0, line.find(' ', 3)));
  return ui;
}

TEST(DocumentEventFilter, OnlyTheListedEventsAreSent) {
  fixture::Machine m;
  SetEnvironmentVariableW(u"GDIFIXUI_FILTER", u"5,7");
  const Lines filtered = EventsOfOnePage();
  SetEnvironmentVariableW(u"GDIFIXUI_FILTER", nullptr);
  // The query comes first, with room for every event and both counts unset; CREATEDCPRE always
  // follows.
  EXPECT_EQ(filtered, (Lines{"ui QUERYFILTER", "ui CREATEDCPRE", "ui STARTDOCPRE", "ui ENDPAGE"}));

  const Lines all = EventsOfOnePage();
  EXPECT_EQ(all, (Lines{"ui CREATEDCPRE", "ui CREATEDCPOST", "ui STARTDOCPRE", "ui STARTDOCPOST", "ui STARTPAGE",
                        "ui ENDPAGE", "ui ENDDOCPRE", "ui ENDDOCPOST", "ui DELETEDC"}));
}

TEST(DocumentEventFilter, TheQueryOffersRoomForEveryEvent) {
  fixture::Machine m;
  SetEnvironmentVariableW(u"GDIFIXUI_FILTER", u"10");
  HDC hdc = CreateDCW(u"WINSPOOL", fixture::kPrinter, nullptr, nullptr);
  SetEnvironmentVariableW(u"GDIFIXUI_FILTER", nullptr);
  ASSERT_NE(hdc, nullptr);
  EXPECT_TRUE(DeleteDC(hdc));
  const Lines calls = fixture::calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "ui QUERYFILTER room=14 needed=-1 returned=-1 hdc=null");
}

}  // namespace
