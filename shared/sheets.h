// Which pages of a two-sided job share a sheet of paper. The render library applies these rules
// to the pages as they arrive; the driver follows the same rules when it sends the sheets of a
// reversed document last first, so that each sheet keeps the pages it has in drawing order.
#pragma once

#include <windows.h>

#include "metapage.h"

// Page-record paper code -> paper number of the print settings (0 when absent).
inline WORD PaperCodeToNumber(WORD code) {
  static constexpr WORD kPaperMap[][2] = {
      {0, 0},    {2, 1},    {1, 9},    {4, 5},    {5, 13},   {6, 37},   {7, 27},   {8, 28},   {9, 20},
      {11, 11},  {12, 138}, {19, 70},  {20, 134}, {21, 7},   {22, 135}, {23, 132}, {24, 136}, {14, 126},
      {16, 137}, {15, 139}, {17, 140}, {25, 31},  {26, 141}, {28, 88},  {33, 142}, {32, 143}, {31, 144},
      {30, 145}, {29, 43},  {35, 8},   {44, 146}, {45, 92},  {67, 12},
  };
  for (const auto& pair : kPaperMap)
    if (pair[0] == code) return pair[1];
  return 0;
}

// The paper of a page-record paper code can be printed on both sides; a page on any other paper
// takes a sheet of its own.
inline bool TwoSidedPaperCode(WORD code) {
  const WORD number = PaperCodeToNumber(code);
  return number == 1 || number == 5 || number == 9 || number == 132 || number == 135;
}

// Two pages name the same paper for a sheet: the low bytes of the paper code, the media flags
// (the source kind) and the media code, as the printer's page header carries them.
inline bool SameSheetPaper(BYTE paperA, BYTE flagsA, BYTE mediaA, BYTE paperB, BYTE flagsB, BYTE mediaB) {
  return paperA == paperB && flagsA == flagsB && mediaA == mediaB;
}
inline bool SameSheetPaper(const PageInfo& a, const PageInfo& b) {
  return SameSheetPaper(LOBYTE(a.wPaperCode), LOBYTE(a.wMediaFlags), LOBYTE(a.wMediaCode), LOBYTE(b.wPaperCode),
                        LOBYTE(b.wMediaFlags), LOBYTE(b.wMediaCode));
}

// A page takes the back of the sheet whose front is `front` when the front's paper is turned over
// (any paper, when the user turns the sheets by hand) and both pages name the same paper.
inline bool TakesBackOf(const PageInfo& front, const PageInfo& page, bool manualDuplex) {
  return (manualDuplex || TwoSidedPaperCode(front.wPaperCode)) && SameSheetPaper(front, page);
}
