// Identifiers of the test resources.
#pragma once

#define IDS_GREETING 1
#define IDS_FAREWELL 2
#define IDS_DAMAGE_ME 3
#define IDS_NEUTRAL_ONLY 40
#define IDS_PROGRAM 100

#define IDD_SETTINGS 101
#define IDR_FRENCH_ONLY 201
#define IDR_MARKER 202
#define IDI_FIXTURE 301  // the pattern icon: 16 x 16 and 32 x 32

#define IDC_NAME 1001
#define IDC_COPIES 1002
