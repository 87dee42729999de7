// Item identifier lists: the shell's names for folders (PIDLs).
#pragma once

#include <windef.h>

#pragma pack(push, 1)
typedef struct _SHITEMID {
  USHORT cb;  // size of the item including cb itself
  BYTE abID[1];
} SHITEMID, *LPSHITEMID;
typedef const SHITEMID* LPCSHITEMID;

typedef struct _ITEMIDLIST {
  SHITEMID mkid;  // items follow each other; a cb of 0 ends the list
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
#pragma pack(pop)
static_assert(sizeof(SHITEMID) == 3 && sizeof(ITEMIDLIST) == 3);

typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCUIDLIST_ABSOLUTE;
