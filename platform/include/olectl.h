// Loading OLE pictures from streams.
#pragma once

#include <ocidl.h>

#ifndef CTL_E_INVALIDPICTURE
#define CTL_E_INVALIDPICTURE ((HRESULT)0x800A01E1L)
#endif

// Reads a picture from the stream's current position (lSize bytes, or to the stream's end when
// 0): a BMP file or a GIF (its first image, transparent colour kept). E_POINTER without a stream
// or result pointer, E_NOINTERFACE for an interface the picture lacks, CTL_E_INVALIDPICTURE for
// data that is no picture this system reads (*lplpvObj is NULL on every failure).
EXTERN_C HRESULT WINAPI OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL fRunmode, REFIID riid, LPVOID* lplpvObj);
