// Page images: each ink as a PBM or PGM file and the composite page as a PNG (through libpng).
// Every file is written under a temporary name and renamed when complete, so that an image that
// exists is whole.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "internal.h"
#include "jobstream.h"

namespace jobstream {
namespace {

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// A file being written: its temporary name until Commit renames it over the final name.
class OutFile {
 public:
  explicit OutFile(const std::string& path) : path_(path), temp_(path + ".part") {
    file_ = std::fopen(temp_.c_str(), "wb");
  }
  ~OutFile() {
    if (file_) std::fclose(file_);
    if (!committed_) std::remove(temp_.c_str());
  }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  FILE* get() const { return file_; }
  bool Open(std::string* error) const { return file_ || Fail(error, SystemError("cannot create", temp_)); }
  bool Write(const void* bytes, size_t count, std::string* error) {
    if (std::fwrite(bytes, 1, count, file_) == count) return true;
    return Fail(error, SystemError("cannot write", temp_));
  }
  bool Commit(std::string* error) {
    FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) return Fail(error, SystemError("cannot write", temp_));
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) return Fail(error, SystemError("cannot rename to", path_));
    committed_ = true;
    return true;
  }

 private:
  std::string path_, temp_;
  FILE* file_ = nullptr;
  bool committed_ = false;
};

struct PngFailure {
  std::string message;
};

void PngError(png_structp png, png_const_charp message) {
  static_cast<PngFailure*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// libpng reports errors by jumping back to the setjmp below: nothing between the jump and this
// frame owns anything, and every object of this frame exists before the setjmp.
bool WritePngRows(FILE* file, const PageImage& image, std::vector<u8>& row, PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
  if (!png) {
    failure.message = "libpng cannot start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    failure.message = "libpng cannot start";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (u32 y = 0; y < image.height; ++y) {
    CompositeRow(image, y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// An image whose sizes agree with each other, as DecodePage builds it; the writers read the planes
// by those sizes.
bool Sound(const PageImage& image, std::string* error) {
  bool sound = DotBitsValid(image.bits) && image.width > 0 && image.height > 0 &&
               image.row_bytes * 8 >= static_cast<u64>(image.width) * image.bits && image.row_bytes <= kMaxPlaneBytes;
  for (u32 plane = 0; sound && plane < 4; ++plane)
    sound = !image.has(plane) || image.planes[plane].size() == image.row_bytes * image.height;
  return sound || Fail(error, "the page image's sizes do not agree with each other");
}

}  // namespace

bool WriteInkImage(const PageImage& image, u32 plane, const std::string& path, std::string* error) {
  if (!Sound(image, error)) return false;
  if (!image.has(plane)) return Fail(error, Format("the page carries no %s plane", InkName(plane)));
  OutFile out(path);
  if (!out.Open(error)) return false;
  if (image.bits == 1) {
    // PBM rows are the plane's rows without their padding to 32 bits; set bits are black.
    const std::string header = Format("P4\n%u %u\n", image.width, image.height);
    if (!out.Write(header.data(), header.size(), error)) return false;
    const size_t bytes = (static_cast<size_t>(image.width) + 7) / 8;
    for (u32 y = 0; y < image.height; ++y)
      if (!out.Write(image.planes[plane].data() + y * image.row_bytes, bytes, error)) return false;
  } else {
    const u32 max = image.max_dot();
    const std::string header = Format("P5\n%u %u\n%u\n", image.width, image.height, max);
    if (!out.Write(header.data(), header.size(), error)) return false;
    std::vector<u8> row(image.width);
    for (u32 y = 0; y < image.height; ++y) {
      for (u32 x = 0; x < image.width; ++x) row[x] = static_cast<u8>(max - image.Dot(plane, x, y));
      if (!out.Write(row.data(), row.size(), error)) return false;
    }
  }
  return out.Commit(error);
}

bool WriteCompositePng(const PageImage& image, const std::string& path, std::string* error) {
  if (!Sound(image, error)) return false;
  OutFile out(path);
  if (!out.Open(error)) return false;
  std::vector<u8> row(static_cast<size_t>(image.width) * 3);
  PngFailure failure;
  if (!WritePngRows(out.get(), image, row, failure)) return Fail(error, "PNG " + path + ": " + failure.message);
  return out.Commit(error);
}

bool WritePageImages(const PageImage& image, const std::string& dir, unsigned index, std::vector<std::string>* files,
                     std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Fail(error, "cannot create the folder " + dir + ": " + ec.message());
  const std::string base = Format("page-%03u", index);
  for (u32 plane : {kCyan, kMagenta, kYellow, kBlack}) {
    if (!image.has(plane)) continue;
    const std::string name = base + "-" + InkLetter(plane) + (image.bits == 1 ? ".pbm" : ".pgm");
    if (!WriteInkImage(image, plane, (std::filesystem::path(dir) / name).string(), error)) return false;
    if (files) files->push_back(name);
  }
  const std::string name = base + ".png";
  if (!WriteCompositePng(image, (std::filesystem::path(dir) / name).string(), error)) return false;
  if (files) files->push_back(name);
  return true;
}

}  // namespace jobstream
