// Ids of the data source module's own pictures (not those of its language libraries).
#pragma once

// The scan window's page tabs: the header of the page shown, and that of the other page.
#define IDB_TAB_SHOWN 1001
#define IDB_TAB_OTHER 1002
// The pages' backgrounds: the basic page in TWAIN mode (right to left for Hebrew and Arabic),
// the pages in APP mode, the advanced page in TWAIN mode.
#define IDB_BASIC_PAGE 10453
#define IDB_BASIC_PAGE_RTL 10454
#define IDB_APP_PAGE 1007
#define IDB_ADVANCED_PAGE 10447
