// Identifiers of the class library tests' resources.
#pragma once

// Dialog ids run from 100, the string id is 200 and control ids start at 1001, so no two groups
// share a number.
#define IDD_BASIC 100
#define IDD_OWNCLASS 101
#define IDD_PAGE 102
#define IDD_DRAW 103
#define IDD_ARABIC 104
#define IDD_HOST 105

#define IDC_CHECK 1001
#define IDC_EDIT 1002
#define IDC_NESTED 1003
#define IDC_PAGECHECK 1101
#define IDC_DRAWBUTTON 1201
#define IDC_DRAWSTATIC 1202
#define IDC_COLOURSTATIC 1203
#define IDC_DRAWLIST 1204
#define IDC_SLIDER 1205
#define IDC_MISSING 1999

#define IDS_HELLO 200
