// Numbers of comctl32's own resources (comctl32.rc).
#pragma once

// The property sheet's buttons and its title for PSH_PROPTITLE (%s stands for the caption).
#define IDS_PS_OK 4160
#define IDS_PS_CANCEL 4161
#define IDS_PS_APPLY 4162
#define IDS_PS_HELP 4163
#define IDS_PS_CLOSE 4164
#define IDS_PS_PROPERTIES_FOR 4165
