// The corrections of a scanned page in the page store: quarter and half turns in strips, the
// automatic deskew and crop, and the disk-space test the turn and the crop make first.
#pragma once

#include <windows.h>

#include "image.h"
#include "scanwindow.h"

// 1 when the drive of the page store's folder has room for a page of width x height pixels at
// bits per pixel (rows padded to 4 bytes), or when its free space cannot be learned; else 0.
int CheckDiskForImage(int bits, int width, int height);

// Turns the page of width x height pixels in image's store by 90, 180 or 270 degrees clockwise,
// in strips, into a new store that replaces the old one. 1 on success; 0 leaves the old store and
// the image as they were. The caller sets the image's new width and height.
int RotateMappedPage(CImage& image, int bits, int width, int height, int angle);

// Straightens the page of page's width and height in the store in place (not at 1,200 dpi).
void AutoRotate(CImage& image, const ScanPage& page, int colorMode, int dpi);
// Cuts the page in the store down to its content: the image then holds the cropped page and has
// its size, and page takes it too. Nothing changes when no crop is found or it fails. With APP
// mode's save settings, the OpenCV crop records there whether it cut the page and to what size,
// and commits them.
void AutoCrop(CImage& image, ScanPage& page, int bits, int colorMode, int dpi, ISaveSettings* save = nullptr);
