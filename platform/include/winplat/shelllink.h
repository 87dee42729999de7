// The shell-link (.lnk) file's fixed header and flag values, as the format documents them. All
// fields are little-endian; the header is followed by the optional parts its LinkFlags name.
#pragma once

#include <windef.h>

#include <cstddef>

namespace winplat {

#pragma pack(push, 1)
struct ShellLinkHeader {
  DWORD HeaderSize;  // always 0x4C
  GUID LinkCLSID;    // CLSID_ShellLink
  DWORD LinkFlags;
  DWORD FileAttributes;
  FILETIME CreationTime;
  FILETIME AccessTime;
  FILETIME WriteTime;
  DWORD FileSize;  // low 32 bits of the target's size
  LONG IconIndex;
  DWORD ShowCommand;  // SW_SHOWNORMAL, SW_SHOWMAXIMIZED or SW_SHOWMINNOACTIVE
  WORD HotKey;
  WORD Reserved1;
  DWORD Reserved2;
  DWORD Reserved3;
};
#pragma pack(pop)
static_assert(sizeof(ShellLinkHeader) == 0x4C);
static_assert(offsetof(ShellLinkHeader, LinkCLSID) == 4 && offsetof(ShellLinkHeader, LinkFlags) == 20);
static_assert(offsetof(ShellLinkHeader, FileAttributes) == 24 && offsetof(ShellLinkHeader, CreationTime) == 28);
static_assert(offsetof(ShellLinkHeader, WriteTime) == 44 && offsetof(ShellLinkHeader, FileSize) == 52);
static_assert(offsetof(ShellLinkHeader, IconIndex) == 56 && offsetof(ShellLinkHeader, ShowCommand) == 60);
static_assert(offsetof(ShellLinkHeader, HotKey) == 64 && offsetof(ShellLinkHeader, Reserved2) == 68);

// LinkFlags.
enum LinkFlag : DWORD {
  kHasLinkTargetIDList = 0x01, kHasLinkInfo = 0x02, kHasName = 0x04, kHasRelativePath = 0x08,
  kHasWorkingDir = 0x10, kHasArguments = 0x20, kHasIconLocation = 0x40, kIsUnicode = 0x80,
};

// LinkInfoFlags, and the sizes of the link information's header (without and with the Unicode
// offsets) and of the volume id's fixed part.
enum LinkInfoFlag : DWORD { kVolumeIDAndLocalBasePath = 0x1, kCommonNetworkRelativeLinkAndPathSuffix = 0x2 };
enum LinkInfoSize : DWORD { kLinkInfoHeaderSize = 0x1C, kLinkInfoHeaderSizeUnicode = 0x24, kVolumeIDHeaderSize = 0x10 };

}  // namespace winplat
