// Identifiers of the dialog that holds one of every standard control.
#pragma once

#define IDD_CONTROLS 320

#define IDC_C_NAME_LABEL 1201
#define IDC_C_NAME 1202
#define IDC_C_COPIES_LABEL 1203
#define IDC_C_COPIES 1204
#define IDC_C_PASSWORD 1205
#define IDC_C_READONLY 1206
#define IDC_C_DISABLED_EDIT 1207
#define IDC_C_NOTES 1208
#define IDC_C_PORTRAIT 1210
#define IDC_C_LANDSCAPE 1211
#define IDC_C_ROTATED 1212
#define IDC_C_COLLATE 1213
#define IDC_C_STAPLE 1214
#define IDC_C_PUNCH 1215
#define IDC_C_PAPER 1220
#define IDC_C_FAVOURITE 1221
#define IDC_C_UNITS 1222
#define IDC_C_LIST 1223
#define IDC_C_HBAR 1230
#define IDC_C_VBAR 1231
#define IDC_C_PICTURE 1232
#define IDC_C_LINK 1233
#define IDC_C_CENTRED 1234
#define IDC_C_RIGHT 1235
#define IDC_C_APPLY 1236
