// Identifiers of the icons and of the dialog that shows them.
#pragma once

#define IDI_PATTERN 340  // 16 x 16 green; 32 x 32 red left, clear top right, inverting bottom right
#define IDI_ALPHA 341    // 32 x 32 with an alpha channel: blue left, clear right
#define IDD_ICONS 342

#define IDC_I_OWN 1301
#define IDC_I_ALPHA 1302
#define IDC_I_SYSTEM 1310  // the system's icons in IDC_I_SYSTEM + 0 .. 6
