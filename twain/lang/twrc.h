// String ids of the scan source's language libraries.
#pragma once

#define IDS_CONNECT_FAIL 1101
#define IDS_SCAN_ERROR 1103
#define IDS_NO_MEMORY 1105
#define IDS_CONNECT_FAIL_K 1154
#define IDS_PAGE_STORE_VIEW 1194

// The scan window's small dialogs: error, warning with OK and Cancel, warning with OK only.
#define IDD_ERROR 10376
#define IDD_WARNING_OK 10377
#define IDD_WARNING 10378
#define IDC_ERROR_TEXT 10306
#define IDC_WARNING_OK_TEXT 10307
#define IDC_WARNING_TEXT 10308
#define IDS_OK 1090
#define IDS_CANCEL 1092
#define IDS_WARNING 1093
#define IDS_ERROR 1094
#define IDS_BAD_NUMBER 1097
// The reset button of the image-adjustment dialogs: taking the focus to it commits no number.
#define IDC_RESET 10146

// The border dialog: the four margins of punch-hole filling.
#define IDD_BORDER 21010
#define IDC_LEFT_CAPTION 1051
#define IDC_RIGHT_CAPTION 1059
#define IDC_TOP_CAPTION 10201
#define IDC_BOTTOM_CAPTION 10202
#define IDC_LEFT_EDIT 1052
#define IDC_RIGHT_EDIT 1053
#define IDC_TOP_EDIT 10044
#define IDC_BOTTOM_EDIT 10045
#define IDC_LEFT_SPIN 10296
#define IDC_RIGHT_SPIN 10297
#define IDC_TOP_SPIN 10298
#define IDC_BOTTOM_SPIN 10299
#define IDC_LEFT_UNIT 1055
#define IDC_RIGHT_UNIT 1056
#define IDC_TOP_UNIT 1057
#define IDC_BOTTOM_UNIT 1058
#define IDS_BORDER 1209
#define IDS_BORDER_LEFT 1210
#define IDS_BORDER_RIGHT 1211
#define IDS_BORDER_TOP 1212
#define IDS_BORDER_BOTTOM 1213
#define IDS_BORDER_UNIT 1214
#define IDS_BORDER_OK 1215
#define IDS_BORDER_RESET 1216

// The size panel's captions.
#define IDS_SIZE_WIDTH 1010
#define IDS_SIZE_HEIGHT 1011
#define IDS_SIZE_DATA 1012

// The about box.
#define IDD_ABOUT 10437
#define IDC_ABOUT_PRODUCT 10339
#define IDC_ABOUT_VERSION 10340
#define IDC_ABOUT_LEGAL 10341
#define IDS_ABOUT 1014
#define IDS_CLOSE 1017
#define IDS_VERSION 1088

// The skins of the text buttons (stretched over the button), their shape, and the message
// dialogs' backgrounds, left to right and right to left.
#define IDB_SKIN_DOWN 10429
#define IDB_SKIN_DISABLED 10430
#define IDB_SKIN_NORMAL 10431
#define IDB_SKIN_OVER 10432
#define IDB_SKIN_MASK 10426
#define IDB_WARNING_BACK 10438
#define IDB_ERROR_BACK 10439
#define IDB_WARNING_OK_BACK 10440
#define IDB_ABOUT_BACK 10443
#define IDB_WARNING_BACK_RTL 10455
#define IDB_ERROR_BACK_RTL 10456
#define IDB_WARNING_OK_BACK_RTL 10457

// The scan progress dialog and the manual two-sided dialog.
#define IDD_SCAN_PROGRESS 10448
#define IDD_MANUAL_DUPLEX 10449
#define IDC_PROGRESS_BAR 10349
#define IDC_PROGRESS_LABEL 10350
#define IDC_PROGRESS_PERCENT 10351
#define IDC_PAGE_LABEL 1040
#define IDC_PAGE_NUMBER 1041
#define IDC_DUPLEX_TEXT 1043
#define IDS_PROGRESS_CAPTION 1091
#define IDS_PROGRESS 1107
#define IDS_PAGES 1195
#define IDS_DUPLEX_CAPTION 1176
#define IDS_DUPLEX_TEXT 1177

// The device connection dialog: the local USB port, a network scanner from the search's list, or
// one named by host name or address.
#define IDD_PORT 10266
#define IDC_PORT_USB 10111
#define IDC_PORT_SEARCH 10112
#define IDC_PORT_NAME 10113
#define IDC_PORT_LIST 10131
#define IDC_PORT_REFRESH 10184
#define IDC_PORT_ADDRESS 10115
#define IDC_PORT_BUSY 1042
#define IDC_PORT_CHOICE 10253
#define IDS_PORT_NO_ANSWER 1141
#define IDS_PORT_REFRESH 1178
#define IDS_PORT_USB 1179
#define IDS_PORT_SEARCH 1180
#define IDS_PORT_NAME 1181
#define IDS_PORT_BUSY 1182
#define IDS_PORT 1183
