// Identifiers of the dialog templates the program carries for the dialog tests.
#pragma once

#define IDD_PRINT 300
#define IDD_MORE 301
#define IDD_PLAIN 302
#define IDD_DAMAGED_COUNT 310
#define IDD_DAMAGED_TITLE 311
#define IDD_DAMAGED_DATA 312
#define IDD_DAMAGED_FONT 313
#define IDD_DAMAGED_HEADER 314

#define IDC_COPIES_EDIT 1101
#define IDC_PORTRAIT 1102
#define IDC_LANDSCAPE 1103
#define IDC_COLLATE 1104
#define IDC_MORE 1105
#define IDC_LABEL 1106
#define IDC_NOTE 1107
#define IDC_HIDDEN 1108
