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
#define IDB_PROGRESS_BACK 10451

// APP mode's save settings panel and its save-to-folder and save-for-e-mail dialogs.
#define IDD_IMGSAVESETS 1002
#define IDD_SAVE_TO_FILE 1001
#define IDD_SAVE_TO_EMAIL 1005
#define IDB_SAVESETS_BACK 1009
#define IDB_SAVEDLG_BACK 1010
// The pictures of the main window's button that folds the side panels away and back.
#define IDB_PANELS_SHOWN 1020
#define IDB_PANELS_SHOWN_OVER 1021
#define IDB_PANELS_HIDDEN 1022
#define IDB_PANELS_HIDDEN_OVER 1023
#define IDC_SAVESETS_HEADING 1026
#define IDC_SAVESETS_FOLDER 1029
#define IDC_SAVESETS_EMAIL 1030
#define IDC_SAVESETS_DEST 1038
#define IDC_SAVESETS_NAME_CAPTION 1003
#define IDC_SAVESETS_TYPE_CAPTION 1027
#define IDC_SAVESETS_PATH_CAPTION 1028
#define IDC_SAVESETS_NAME 1031
#define IDC_SAVESETS_TYPE 1032
#define IDC_SAVESETS_PATH 1033
#define IDC_SAVESETS_FRAME 1036
#define IDC_SAVEDLG_PATH_CAPTION 1002
#define IDC_SAVEDLG_EDIT1 10262  // the folder (folder dialog), the e-mail program (e-mail dialog)
#define IDC_SAVEDLG_MAIL_FOLDER 10263
#define IDC_SAVEDLG_SETPATH 1006
#define IDC_SAVEDLG_NAME_CAPTION 1003
#define IDC_SAVEDLG_FILE_NAME 10116
#define IDC_SAVEDLG_MAIL_NAME 10117
#define IDC_SAVEDLG_TYPE_CAPTION 1004
#define IDC_SAVEDLG_TYPE 10264
#define IDC_SAVEDLG_AFTER 1005
#define IDC_SAVEDLG_OPEN_IMAGE 10200
#define IDC_SAVEDLG_OPEN_FOLDER 1001
#define IDC_SAVEDLG_PROGRAM_CAPTION 1034
#define IDC_SAVEDLG_ADD 1035
#define IDC_SAVEDLG_OK 1039
#define IDC_SAVEDLG_CANCEL 10003
#define IDS_SAVE_HEADING 1112
#define IDS_SAVE_FOLDER 1113
#define IDS_SAVE_EMAIL 1114
#define IDS_SAVE_FILE_NAME 1115
#define IDS_SAVE_FILE_TYPE 1116
#define IDS_SAVE_PATH 1117
#define IDS_SAVE_SET_PATH 1118
#define IDS_SAVE_AFTER 1119
#define IDS_SAVE_OPEN_IMAGE 1120
#define IDS_SAVE_OPEN_FOLDER 1121
#define IDS_SAVE_PROGRAM 1122
#define IDS_SAVE_ADD 1123
#define IDS_SAVE_NO_FOLDER 1124
#define IDS_SAVE_BAD_CHAR 1125
#define IDS_SAVE_NO_NAME 1126
#define IDS_SAVE_LONG_FOLDER 1127
#define IDS_SAVE_BAD_FOLDER 1128
#define IDS_SAVE_NOT_WRITABLE 1129
#define IDS_SAVE_REPLACE 1130
#define IDS_SAVE_NO_PROGRAM 1132
#define IDS_SAVE_CHOOSE_PROGRAM 1133
#define IDS_SAVE_TO_FOLDER 1134
#define IDS_SAVE_TO_EMAIL 1135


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
