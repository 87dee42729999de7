// The steps of the OpenCV page corrections on a loaded matrix (8-bit, 1 or 3 channels, packed),
// for the entry points of scancorrect.h and for tests that look at one step.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The content rectangle of the page with its margin, clipped to the page.
cv::Rect findContentRect(const cv::Mat& page);
// Measures the skew and turns page straight in place: 0 with the angle in degrees, else
// kScanDeskewNoLine or kScanDeskewTooSkewed with page untouched.
int deskewMat(cv::Mat& page, int resolution, double* angle);
// The skew measured on a gradient image, eroded with a k x k kernel first; -1.0 when no line.
double hougtangle(const cv::Mat& gradient, int k, int resolution);
// The skew voted from lines (rho, theta) in the order the line detector returns them.
double voteSkewAngle(const std::vector<cv::Vec2f>& lines);
// Turns page in place by angle degrees (counter-clockwise as shown) about its centre; corners the
// page no longer covers are white.
void rotateImage(cv::Mat& page, double angle);
// A printf-style line appended to "scanlld_debug.log" in the user's temporary folder, after the
// local time.
void writeScanLog(const char* format, ...);
