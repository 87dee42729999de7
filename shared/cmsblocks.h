// The argument blocks of the colour-management library that the render library fills per band,
// and the library's two entry points. The render library and the colour library both compile
// these definitions, so the layout exists once. The blocks live inside the job record (CMSSrcInfo
// at 3329, CMSSettings at 3372, CMSCalibrations at 3402, CMSDstInfo at 3414); the job record keeps
// the source and destination blocks as bytes, so the band end builds them here and copies them in
// and out whole. The settings and calibration blocks are JobCmsSettings and JobCmsCalibrations of
// jobinfo.h.
//
// The render library loads the colour library at the job packet from the driver files folder
// ("<prefix>CMS.dll") and binds both entry points by name, or neither. The job context keeps them
// as FARPROC; the typedefs below give them their types.
#pragma once

#include <windows.h>

#include <cstddef>

#pragma pack(push, 1)

// The interface version the band end writes into CMSVersion and compares with the library's.
#define CMS_INTERFACE_VERSION 0x1000005u
#define CMS_SRC_INFO_SIZE 43
#define CMS_DST_INFO_SIZE 36

// Values of CMSSrcInfoBlock::CMSType.
#define CMS_TYPE_COLOUR 0       // four-byte pixels to four planes
#define CMS_TYPE_GREY_8BIT 2    // one-byte grey pixels to one plane
#define CMS_TYPE_COLOUR_MONO 3  // four-byte pixels to one plane

// Values of CMSSrcInfoBlock::Cformat: which byte of a four-byte pixel feeds the library's first
// colour axis (byte 1 is always the second axis, byte 3 the object tag). The library's first axis
// is red and its output planes 0..3 are cyan, magenta, yellow and black. The band's pixels are
// 0xTTRRGGBB, stored blue, green, red, tag: red is byte 2, so render passes CMS_CFORMAT_RED_FIRST.
#define CMS_CFORMAT_BYTE0_FIRST 1  // byte 0 first axis, byte 2 third
#define CMS_CFORMAT_RED_FIRST 0    // byte 2 first axis, byte 0 third

struct CMSSrcInfoBlock {
  DWORD CMSVersion;            // 0
  LONG StructSize;             // 4: 43
  BYTE ColorSrcData[8];        // 8: address of the band's first pixel
  LONG SrcDataSize;            // 16
  LONG ObjectType;             // 20: 0 image, 1 other drawing, 2 text only
  BYTE ColorSpaceMode;         // 24: 0 four-byte pixels, 1 one-byte pixels
  WORD InputDataX;             // 25
  WORD InputDataY;             // 27
  WORD inWidth;                // 29
  WORD inHeight;               // 31
  LONG InputDataLineByte;      // 33
  BYTE Cformat;                // 37: CMS_CFORMAT_*
  BYTE CMSType;                // 38
  BYTE abReserved[4];          // 39
};
static_assert(sizeof(CMSSrcInfoBlock) == CMS_SRC_INFO_SIZE);
static_assert(offsetof(CMSSrcInfoBlock, ColorSrcData) == 8 && offsetof(CMSSrcInfoBlock, SrcDataSize) == 16 &&
              offsetof(CMSSrcInfoBlock, ObjectType) == 20 && offsetof(CMSSrcInfoBlock, ColorSpaceMode) == 24 &&
              offsetof(CMSSrcInfoBlock, InputDataX) == 25 && offsetof(CMSSrcInfoBlock, InputDataY) == 27 &&
              offsetof(CMSSrcInfoBlock, inWidth) == 29 && offsetof(CMSSrcInfoBlock, inHeight) == 31 &&
              offsetof(CMSSrcInfoBlock, InputDataLineByte) == 33 && offsetof(CMSSrcInfoBlock, Cformat) == 37 &&
              offsetof(CMSSrcInfoBlock, CMSType) == 38);

struct CMSDstInfoBlock {
  DWORD dwReserved0;           // 0
  LONG StructSize;             // 4: 36
  BYTE ColorDstData[8];        // 8: address of the output buffer
  LONG DstDataSize;            // 16: bytes available (the library may write back what it needs)
  BYTE PlaneType;              // 20
  WORD OutputDataX;            // 21
  WORD OutputDataY;            // 23
  WORD outWidth;               // 25
  WORD outHeight;              // 27: rows the library wrote
  WORD OutputLineByte;         // 29: bytes of an output row of one plane
  BYTE OutputBitMode;          // 31
  BYTE abReserved[4];          // 32
};
static_assert(sizeof(CMSDstInfoBlock) == CMS_DST_INFO_SIZE);
static_assert(offsetof(CMSDstInfoBlock, ColorDstData) == 8 && offsetof(CMSDstInfoBlock, DstDataSize) == 16 &&
              offsetof(CMSDstInfoBlock, PlaneType) == 20 && offsetof(CMSDstInfoBlock, OutputDataX) == 21 &&
              offsetof(CMSDstInfoBlock, OutputDataY) == 23 && offsetof(CMSDstInfoBlock, outWidth) == 25 &&
              offsetof(CMSDstInfoBlock, outHeight) == 27 && offsetof(CMSDstInfoBlock, OutputLineByte) == 29 &&
              offsetof(CMSDstInfoBlock, OutputBitMode) == 31);

#pragma pack(pop)

// GDIPrintCMSmain(CMSSrcInfo*, CMSSettings*, CMSCalibrations*, CMSDstInfo*): 0 or a negative code.
typedef int(WINAPI* PFN_GDIPrintCMSmain)(void* source, void* settings, void* calibrations, void* destination);
typedef DWORD(WINAPI* PFN_GetCMSDllVersion)(void);
