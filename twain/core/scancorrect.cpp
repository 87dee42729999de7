/*
 * Finds and cuts out the content of a scanned page and straightens a skewed one, using OpenCV on
 * raw 8-bit pixel buffers. Each entry point wraps the caller's buffer through LoadPage and runs
 * inside Guarded, so bad input and OpenCV errors come back as result codes. Cropping takes two
 * calls: getScanCropSize fills a crop record, from which the caller can size its buffer, and
 * getScanCropImage checks that record against the page and copies the pixels. Deskewing is one
 * call that builds an edge image, lets Hough lines vote on an angle and writes a rotated page of
 * unchanged size. Progress and errors go to a log file in the temp folder.
 */
#include "scancorrect.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "scancorrect_cv.h"

namespace {

const char kCropSizeBanner[] = "判断裁剪大小启动***********************************\n";
const char kCropImageBanner[] = "获取裁剪画像启动***********************************\n";
const char kDeskewBanner[] = "纠偏启动***********************************\n";
const char kSizeWarning[] = "警告inputDataHeight*inputDataLineByte != inputDataByteSize ！！！请检查输入信息\n";

// The grey image of a page: the page itself when it has one channel.
cv::Mat GrayOf(const cv::Mat& page) {
  // The returned matrix shares the caller's pixels here, so whoever uses it must write results
  // into another matrix, as both GaussianBlur calls do.
  if (page.channels() == 1) return page;
  cv::Mat gray;
  cv::cvtColor(page, gray, cv::COLOR_RGB2GRAY);
  return gray;
}

cv::Mat Rect3x3() { return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)); }

// Checks the descriptor against the buffer (sizes in 64 bits) and sets page over the caller's
// rows (their padding outside it). The page is only ever read: each step writes its results into
// matrices of its own, so the caller's pixels need no copy.
int LoadPage(const BYTE* pixels, const IMGInFO* info, const char* copyStartLine, cv::Mat* page) {
  if (!pixels || !info) return kScanCorrectNoPixels;
  const int64_t H = info->inputDataHeight, W = info->inputDataWidth, L = info->inputDataLineByte;
  if (H <= 0 || W <= 0 || L <= 0 || H * L != info->inputDataByteSize) {
    writeScanLog(kSizeWarning);
    return kScanCorrectBadSize;
  }
  const int channels = info->inputDataChannels;
  if (channels != 1 && channels != 3) return kScanCorrectBadChannels;
  // Rows shorter than their pixels would be read past their end.
  if (L < W * channels) {
    writeScanLog(kSizeWarning);
    return kScanCorrectBadSize;
  }
  // The matrix set below does not own its rows: pixels must outlive page. Its constructor takes a
  // non-const pointer, hence the const_cast.
  writeScanLog(copyStartLine);
  *page = cv::Mat(static_cast<int>(H), static_cast<int>(W), channels == 1 ? CV_8UC1 : CV_8UC3,
                  const_cast<BYTE*>(pixels), static_cast<size_t>(L));
  writeScanLog("memcpy函数结束\n");
  return kScanCorrectOk;
}

// Runs body, turning what OpenCV throws into kScanCorrectFailed with a log line.
template <class Body>
int Guarded(const char* entry, Body&& body) {
  try {
    return body();
  } catch (const cv::Exception& e) {
    writeScanLog("%s: OpenCV error %s\n", entry, e.what());
  } catch (const std::bad_alloc&) {
    writeScanLog("%s: out of memory\n", entry);
  }
  return kScanCorrectFailed;
}

// Whether the crop record fits the page it is applied to: its channels, a rectangle inside the
// page and sizes that agree with the rectangle.
bool CropFitsPage(const CropImageInfo& c, const IMGInFO& info) {
  // Widened to 64 bits so that x + w and the byte size cannot overflow. Crop rows are packed
  // without padding: 101 RGB pixels must give a line of exactly 303 bytes.
  const int64_t x = c.cropStartCols, y = c.cropStartRows, w = c.cropImgWidth, h = c.cropImgHeight;
  return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= info.inputDataWidth && y + h <= info.inputDataHeight &&
         c.cropImgLineByte == w * c.cropImgChannels && c.cropImgByteSize == int64_t{c.cropImgLineByte} * h;
}

}  // namespace

// format is a printf format, so a literal percent sign in a message has to be doubled. Any failure
// to find or open the log drops the line silently and leaves the caller's result alone.
void writeScanLog(const char* format, ...) {
  WCHAR temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return;
  const std::u16string path = std::u16string(temp, n) + u"scanlld_debug.log";
  SYSTEMTIME now;
  GetLocalTime(&now);
  char line[1024];
  int used = snprintf(line, sizeof line, "%02d-%02d-%02d  %02d:%02d:%02d ---->", now.wYear, now.wMonth, now.wDay,
                      now.wHour, now.wMinute, now.wSecond);
  va_list args;
  va_start(args, format);
  const int more = vsnprintf(line + used, sizeof line - static_cast<size_t>(used), format, args);
  va_end(args);
  // vsnprintf returns the length the whole message needed, not what it stored. A 2,000-character
  // message after the 26-character time stamp would give 2,026, so used is held to the 1,023 bytes
  // that line contains.
  if (more > 0) used = std::min<int>(used + more, sizeof line - 1);
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(used), &written, nullptr);
  // Forces each line to disk, which is slow; keep log calls out of loops over rows or pixels.
  FlushFileBuffers(file);
  CloseHandle(file);
}

cv::Rect findContentRect(const cv::Mat& page) {
  const int W = page.cols, H = page.rows;
  cv::Mat work;
  cv::GaussianBlur(GrayOf(page), work, cv::Size(3, 3), 2.0, 2.0, cv::BORDER_DEFAULT);
  // Pixels above 220 count as white paper. The dilation then wipes out dark marks less than 3
  // pixels across, and the larger erosion thickens what is left, so that broken strokes join into
  // bigger areas.
  cv::threshold(work, work, 220, 255, cv::THRESH_BINARY);
  cv::dilate(work, work, Rect3x3(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  cv::erode(work, work, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)), cv::Point(-1, -1), 1,
            cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  // The white frame makes content that touches the page edge a closed hole in white. From here on
  // coordinates are 5 pixels larger than on the page, which the subtraction of 6 further down
  // undoes with one pixel to spare.
  cv::copyMakeBorder(work, work, 5, 5, 5, 5, cv::BORDER_CONSTANT, cv::Scalar(255));
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(work, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));

  int64_t minX = 1000000, minY = 1000000, maxX = 0, maxY = 0;
  // A blank page has only the frame's contour and yields the whole page: maxX becomes W - 6, the
  // margin brings the width to W + 10, and the clamp cuts it back to W.
  if (contours.size() <= 1) minX = minY = 0, maxX = W, maxY = H;
  if (hierarchy.size() >= 2) {
    // The content lies in the holes of the white frame's region. That region's border is the
    // outer contour: the top-level one that spans the framed image (OpenCV does not promise it
    // the first place), and only its direct children are content.
    int outer = -1;
    for (size_t i = 0; i < contours.size(); ++i) {
      if (hierarchy[i][3] >= 0) continue;
      const cv::Rect r = cv::boundingRect(contours[i]);
      if (r.x == 0 && r.y == 0 && r.width == work.cols && r.height == work.rows) outer = static_cast<int>(i);
    }
    for (size_t i = 0; i < contours.size(); ++i) {
      if (outer < 0 || hierarchy[i][3] != outer) continue;
      // Specks under 100 square pixels do not stretch the crop. If nothing larger is found, the
      // start values survive and are turned into the full page below.
      if (std::fabs(cv::contourArea(contours[i])) < 100) continue;
      const cv::Rect r = cv::boundingRect(contours[i]);
      minX = std::min<int64_t>(minX, r.x), minY = std::min<int64_t>(minY, r.y);
      maxX = std::max<int64_t>(maxX, r.x + r.width), maxY = std::max<int64_t>(maxY, r.y + r.height);
    }
  }
  minX = minX == 1000000 ? 0 : minX - 6;
  minY = minY == 1000000 ? 0 : minY - 6;
  maxX = maxX == 0 ? W : maxX - 6;
  maxY = maxY == 0 ? H : maxY - 6;
  // Leaves a 16-pixel margin, clipped to the page. A hole from 106 to 506 in framed coordinates
  // becomes 100 to 500, then x = 84 and w = 432, ending at 516.
  const int64_t x = minX - 16 > 0 ? minX - 16 : 0, y = minY - 16 > 0 ? minY - 16 : 0;
  const int64_t w = std::min(maxX - x + 16, W - x), h = std::min(maxY - y + 16, H - y);
  return cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(std::max<int64_t>(w, 1)),
                  static_cast<int>(std::max<int64_t>(h, 1)));
}

double voteSkewAngle(const std::vector<cv::Vec2f>& lines) {
  struct Bin {
    int count;
    double sum;
  };
  Bin bins[200];
  // Each bin starts with one vote at its own centre, so the final division never meets a zero
  // count. With no lines, bin 0 wins and the result is -90, which deskewMat rejects as too steep.
  for (int i = 0; i < 200; ++i) bins[i] = {1, static_cast<double>(i)};
  int best = 0;
  const size_t n = std::min<size_t>(100, lines.size());
  for (size_t i = 0; i < n; ++i) {
    const double deg = lines[i][1] * 180.0 / CV_PI;
    const double c = deg >= 0 ? deg - 90 : deg + 90;
    // Folds the angle into -45 to 45 so that horizontal and vertical lines vote together. On a
    // page skewed by 2 degrees, text lines at 92 give c = 2 and f = 2; upright edges at 2 give c =
    // -88 and also f = 2. Both land in bin 92.
    const double f = std::fabs(90 - std::fabs(c)) > std::fabs(c) ? c : (c >= 0 ? c - 90 : c + 90);
    const int index = std::clamp(static_cast<int>(f + 90 + 0.5), 0, 199);
    Bin& bin = bins[index];
    ++bin.count;
    // Bins within 25 degrees of straight win by a single vote; a steeper one must lead by more
    // than 10.
    if (bin.count > bins[best].count &&
        ((index >= 65 && index <= 115) || bin.count - 10 > bins[best].count))
      best = index;
    bin.sum += f + 90;
  }
  return bins[best].sum / bins[best].count - 90;
}

double hougtangle(const cv::Mat& gradient, int k, int /*resolution*/) {
  writeScanLog("hougtangle开始\n");
  cv::Mat binary;
  // With THRESH_OTSU OpenCV picks the level from the image's histogram, so the 120 has no effect.
  cv::threshold(gradient, binary, 120, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  // With k = 1 this changes nothing; with k = 3 only edge pixels whose eight neighbours are set
  // too survive, which removes thin lines and noise.
  cv::erode(binary, binary, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)), cv::Point(-1, -1), 1,
            cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  std::vector<cv::Vec2f> lines;
  cv::HoughLines(binary, lines, 1, CV_PI / 180, 100, 0, 0);
  if (lines.empty()) return -1.0;
  const double angle = voteSkewAngle(lines);
  writeScanLog("hougtangle结束\n");
  return angle;
}

// A positive angle turns the page counter-clockwise. The size stays that of the input, so the
// result fits the caller's buffer; corners turned outside are lost and uncovered areas become
// white.
void rotateImage(const cv::Mat& page, double angle, cv::Mat* rotated) {
  const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(page.cols * 0.5f, page.rows * 0.5f), angle, 1.0);
  cv::warpAffine(page, *rotated, m, page.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
}

int deskewMat(const cv::Mat& page, int resolution, cv::Mat* rotated, double* angle) {
  writeScanLog("纠偏算法最新开始\n");
  cv::Mat blurred, gx, gy, gradient;
  cv::GaussianBlur(GrayOf(page), blurred, cv::Size(3, 3), 2.0, 2.0, cv::BORDER_DEFAULT);
  cv::Sobel(blurred, gx, -1, 1, 0, 3, 1, 0, cv::BORDER_DEFAULT);
  cv::Sobel(blurred, gy, -1, 0, 1, 3, 1, 0, cv::BORDER_DEFAULT);
  cv::convertScaleAbs(gx, gx);
  cv::convertScaleAbs(gy, gy);
  cv::addWeighted(gx, 0.5, gy, 0.5, 0, gradient);
  double a = hougtangle(gradient, 1, resolution);
  writeScanLog("纠偏角度 = %f\n", a);
  if (a == -1.0) {
    a = hougtangle(gradient, 3, resolution);
    if (a == -1.0) return kScanDeskewNoLine;
  }
  // An angle beyond 20 degrees gets another try on the eroded edges. If it is still beyond, the
  // page is refused before rotated or angle is written.
  if (a > 20 || a < -20) {
    a = hougtangle(gradient, 3, resolution);
    if (a > 20 || a < -20) return kScanDeskewTooSkewed;
  }
  rotateImage(page, a, rotated);
  writeScanLog("纠偏算法结束\n");
  *angle = a;
  return kScanCorrectOk;
}

int getScanCropSize(const BYTE* pixels, const IMGInFO* info, CropImageInfo* crop) {
  writeScanLog(kCropSizeBanner);
  if (!crop) return kScanCorrectNoPixels;
  return Guarded("getScanCropSize", [&] {
    cv::Mat page;
    if (const int r = LoadPage(pixels, info, "memcpy函数开始\n", &page)) return r;
    const cv::Rect rc = findContentRect(page);
    crop->cropStartCols = rc.x;
    crop->cropStartRows = rc.y;
    crop->cropImgWidth = rc.width;
    crop->cropImgHeight = rc.height;
    // cropImgChannels is an input: the caller sets it before the call, and it must equal the
    // page's channels for getScanCropImage to accept the record.
    crop->cropImgLineByte = crop->cropImgChannels * rc.width;
    crop->cropImgByteSize = crop->cropImgLineByte * rc.height;
    return static_cast<int>(kScanCorrectOk);
  });
}

int getScanCropImage(const BYTE* pixels, const IMGInFO* info, const CropImageInfo* crop, BYTE* out) {
  writeScanLog(kCropImageBanner);
  if (!crop || !out) return kScanCorrectNoPixels;
  return Guarded("getScanCropImage", [&] {
    cv::Mat page;
    if (const int r = LoadPage(pixels, info, "memcpy函数运行\n", &page)) return r;
    if (crop->cropImgChannels != info->inputDataChannels) return static_cast<int>(kScanCorrectBadChannels);
    if (!CropFitsPage(*crop, *info)) {
      writeScanLog(kSizeWarning);
      return static_cast<int>(kScanCorrectBadSize);
    }
    const cv::Rect rc(crop->cropStartCols, crop->cropStartRows, crop->cropImgWidth, crop->cropImgHeight);
    // A view into the page keeps the page's row stride; the clone packs the rows together, which
    // lets one memcpy fill out. The caller provides cropImgByteSize bytes there.
    const cv::Mat clone = page(rc).clone();
    writeScanLog("开始裁剪的x = %d\n", rc.x);
    writeScanLog("结束裁剪的x = %d\n", rc.x + rc.width);
    writeScanLog("开始裁剪的y = %d\n", rc.y);
    writeScanLog("结束裁剪的y = %d\n", rc.y + rc.height);
    writeScanLog("裁剪后的画像宽度 = %d\n", rc.width);
    writeScanLog("裁剪后的画像高度 = %d\n", rc.height);
    memcpy(out, clone.data, std::min(static_cast<size_t>(crop->cropImgByteSize), clone.total() * clone.elemSize()));
    return static_cast<int>(kScanCorrectOk);
  });
}

int scanDeskew(const BYTE* pixels, const IMGInFO* info, BYTE* out, int* angle) {
  writeScanLog(kDeskewBanner);
  if (!out || !angle) return kScanCorrectNoPixels;
  return Guarded("scanDeskew", [&] {
    cv::Mat page;
    if (const int r = LoadPage(pixels, info, "memcpy函数运行\n", &page)) return r;
    double a = 0;
    cv::Mat rotated;
    if (const int r = deskewMat(page, info->inputDataResolution, &rotated, &a)) return r;
    // Written only now that nothing can fail: the rotated page at the input's row stride.
    const size_t rowBytes = rotated.cols * rotated.elemSize(), L = static_cast<size_t>(info->inputDataLineByte);
    // One copy serves only when rows have no padding. Otherwise, as with 303 pixel bytes in a
    // 304-byte row, rows are copied singly and the padding bytes in out keep their old values.
    if (rowBytes == L && rotated.isContinuous()) {
      memcpy(out, rotated.data, rowBytes * rotated.rows);
    } else {
      for (int y = 0; y < rotated.rows; ++y) memcpy(out + y * L, rotated.ptr(y), rowBytes);
    }
    writeScanLog("memcpy函数结束\n");
    *angle = static_cast<int>(a + 0.5);
    return static_cast<int>(kScanCorrectOk);
  });
}
