// Numbers of user32's own resources (user32.rc).
#pragma once

// The buttons of a message box, in the order of their answers (IDOK 1 to IDCONTINUE 11; 7 is IDNO,
// 8 IDCLOSE, 9 IDHELP), so that a button's text is IDS_MB_BUTTON + its answer - 1.
#define IDS_MB_BUTTON 4176
#define IDS_MB_OK 4176
#define IDS_MB_CANCEL 4177
#define IDS_MB_ABORT 4178
#define IDS_MB_RETRY 4179
#define IDS_MB_IGNORE 4180
#define IDS_MB_YES 4181
#define IDS_MB_NO 4182
#define IDS_MB_CLOSE 4183
#define IDS_MB_HELP 4184
#define IDS_MB_TRYAGAIN 4185
#define IDS_MB_CONTINUE 4186
