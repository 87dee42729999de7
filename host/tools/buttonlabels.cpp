// buttonlabels: draws the status programs' picture buttons of a translation. Each button keeps
// the English picture's face, edge and transparent corners, and the English word is replaced by
// the language's, drawn in the ink the English word had through the platform's text calls, so
// that Arabic is shaped (joined letters, their dots, hamzas and shaddas) and read right to left as
// in the windows themselves.
//
//   buttonlabels <bitmaps folder> <list>
//
// The list names, a line each, the language's folder (below the bitmaps folder), the English
// pictures (comma-separated file names in the bitmaps folder), the text height in pixels and the
// word; blank lines and lines beginning with # are skipped. Each picture is written under the
// same file name into the language's folder as a 24-bit BMP, as the other pictures there are.
// Exit status 0 when every picture was written, 1 when one could not be read or written, 2 for a
// usage error or a line the tool does not understand.
#include <windows.h>
#include <winplat/gdi.h>
#include <winplat/wtext.h>

#include <bitmappng.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Line {
  std::string language;
  std::vector<std::string> pictures;
  int height = 0;
  std::u16string word;
};

bool ParseLine(const std::string& text, Line* line) {
  std::istringstream in(text);
  std::string pictures;
  if (!(in >> line->language >> pictures >> line->height) || line->height < 6 || line->height > 40) return false;
  std::string word;
  std::getline(in >> std::ws, word);
  if (word.empty() || line->language.find_first_of("/\\.") != std::string::npos) return false;
  line->word = winplat::to_utf16(word);
  std::istringstream names(pictures);
  for (std::string name; std::getline(names, name, ',');) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return false;
    line->pictures.push_back(name);
  }
  return !line->pictures.empty();
}

bitmappng::Pixels ReadBmpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) return {};
  HBITMAP bitmap = winplat::bitmap_from_bmp(data.data(), data.size(), true);
  if (!bitmap) return {};
  bitmappng::Pixels pixels = bitmappng::ReadBitmap(bitmap);
  DeleteObject(bitmap);
  return pixels;
}

// The English button with its word taken away, and the word's ink. The face is the colour just
// below the middle of the top edge, the edge that of the top edge, and the top-left pixel the
// transparent colour; every other colour inside the edge is the word's ink.
bool Unlabelled(const bitmappng::Pixels& english, bitmappng::Pixels* face, uint32_t* ink) {
  const int w = english.width, h = english.height;
  if (w < 12 || h < 12) return false;
  const uint32_t faceColour = english.at(w / 2, 2), edge = english.at(w / 2, 0), clear = english.at(0, 0);
  *face = english;
  bool inked = false;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const uint32_t c = english.at(x, y);
      if (c == faceColour || c == edge || c == clear) continue;
      if (inked && c != *ink) return false;  // one ink only: anything else is not a label
      *ink = c;
      inked = true;
      face->px[static_cast<size_t>(y) * static_cast<size_t>(w) + x] = faceColour;
    }
  return inked;
}

bool Draw(const std::string& folder, const Line& line, const std::string& name) {
  const bitmappng::Pixels english = ReadBmpFile(folder + "/" + name);
  bitmappng::Pixels face;
  uint32_t ink = 0;
  if (english.width == 0 || !Unlabelled(english, &face, &ink)) {
    std::fprintf(stderr, "buttonlabels: %s/%s is not a labelled button\n", folder.c_str(), name.c_str());
    return false;
  }
  bitmappng::Canvas canvas(face.width, face.height);
  for (int y = 0; y < face.height; ++y)
    for (int x = 0; x < face.width; ++x) canvas.bits()[static_cast<size_t>(y) * face.width + x] = face.at(x, y);
  // The dialogs' face, without smoothing: the labels are one pixel a stroke, as the windows'
  // own texts.
  HFONT font = CreateFontW(-line.height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, u"MS Shell Dlg");
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  SIZE size{};
  const int length = static_cast<int>(line.word.size());
  GetTextExtentPoint32W(canvas.dc(), line.word.c_str(), length, &size);
  SetBkMode(canvas.dc(), TRANSPARENT);
  SetTextColor(canvas.dc(), RGB((ink >> 16) & 0xFF, (ink >> 8) & 0xFF, ink & 0xFF));
  bool ok = size.cx > 0 && size.cx <= face.width - 8 && size.cy <= face.height - 2;
  if (!ok)
    std::fprintf(stderr, "buttonlabels: the word of %s/%s does not fit its %d x %d button\n", line.language.c_str(),
                 name.c_str(), face.width, face.height);
  ok = ok && TextOutW(canvas.dc(), (face.width - size.cx) / 2, (face.height - size.cy) / 2, line.word.c_str(), length);
  SelectObject(canvas.dc(), old);
  DeleteObject(font);
  if (!ok) return false;

  bitmappng::Pixels out;
  out.width = face.width;
  out.height = face.height;
  out.px.assign(canvas.bits(), canvas.bits() + static_cast<size_t>(face.width) * face.height);
  for (uint32_t& p : out.px) p &= 0xFFFFFF;
  const std::vector<uint8_t> bmp = bitmappng::EncodeBmp(out, 2835);
  std::error_code made;
  std::filesystem::create_directories(folder + "/" + line.language, made);
  const std::string path = folder + "/" + line.language + "/" + name;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  if (!file.flush()) {
    std::fprintf(stderr, "buttonlabels: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: buttonlabels <bitmaps folder> <list>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::ifstream list(argv[2]);
  if (!list) {
    std::fprintf(stderr, "buttonlabels: cannot read %s\n", argv[2]);
    return 2;
  }
  bool ok = true;
  int number = 0;
  for (std::string text; std::getline(list, text);) {
    ++number;
    if (text.find_first_not_of(" \t\r") == std::string::npos || text[text.find_first_not_of(" \t")] == '#') continue;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    Line line;
    if (!ParseLine(text, &line)) {
      std::fprintf(stderr, "buttonlabels: %s:%d: not a line of the list\n", argv[2], number);
      return 2;
    }
    for (const std::string& name : line.pictures) ok = Draw(folder, line, name) && ok;
  }
  return ok ? 0 : 1;
}
