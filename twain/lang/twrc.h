// String ids of the scan source's language libraries.
#pragma once

#define IDS_CONNECT_FAIL 1101
#define IDS_SCAN_ERROR 1103
#define IDS_NO_MEMORY 1105
#define IDS_CONNECT_FAIL_K 1154
#define IDS_PAGE_STORE_VIEW 1194
