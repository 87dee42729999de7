// Identifiers of the test program's dialog and strings.
#pragma once

#define IDD_ALL 400

#define IDC_LBL_SLIDER 1201
#define IDC_SLIDER 1202
#define IDC_SLIDER_OFF 1203
#define IDC_LBL_COPIES 1204
#define IDC_COPIES 1205
#define IDC_SPIN 1206
#define IDC_LBL_PROGRESS 1207
#define IDC_PROGRESS 1208
#define IDC_LIST 1209

#define IDS_COL_PRINTER 1300
#define IDS_COL_STATUS 1301
#define IDS_COL_TONER 1302
#define IDS_READY 1303
#define IDS_PRINTING 1304
#define IDS_OFFLINE 1305
#define IDS_TIP_DENSITY 1306
