// The steps of the OpenCV page corrections on a page matrix (8-bit, 1 or 3 channels), for the
// entry points of scancorrect.h and for tests and benchmarks that look at one step. The page is
// only read.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The content rectangle of the page with its margin, clipped to the page.
cv::Rect findContentRect(const cv::Mat& page);
// Measures the skew and turns the page straight into rotated: 0 with the angle in degrees, else
// kScanDeskewNoLine or kScanDeskewTooSkewed with rotated and angle untouched.
int deskewMat(const cv::Mat& page, int resolution, cv::Mat* rotated, double* angle);
// The skew measured on a gradient image, eroded with a k x k kernel first; -1.0 when no line.
double hougtangle(const cv::Mat& gradient, int k, int resolution);
// The skew voted from lines (rho, theta) in the order the line detector returns them.
double voteSkewAngle(const std::vector<cv::Vec2f>& lines);
// The page turned by angle degrees (counter-clockwise as shown) about its centre into rotated, at
// the same size; corners the page no longer covers are white.
void rotateImage(const cv::Mat& page, double angle, cv::Mat* rotated);
// A printf-style line appended to "scanlld_debug.log" in the user's temporary folder, after the
// local time.
void writeScanLog(const char* format, ...);
