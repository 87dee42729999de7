// Numbers of compstui's own resources (compstui.rc).
#pragma once

// What a sheet's title becomes for PSUIHDRF_DEFTITLE and PSUIHDRF_PROPTITLE (%s stands for the
// caller's title).
#define IDS_CPSUI_DEFAULT_TITLE 64700
#define IDS_CPSUI_PROPERTIES_TITLE 64701
