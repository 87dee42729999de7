// Logical fonts, their realisation on FreeType faces found through fontconfig, and the font
// metric functions (GetTextMetricsW, extents, widths, glyph outlines, enumeration).
#include "font.h"

#include "glyphmarks.h"
#include "shape.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace gdi {

namespace {

// Turns a logical font into a FreeType face at a device size and answers text measuring and glyph
// requests from it. RealFont::realize looks in a cache and otherwise calls open, which picks a
// file through fontconfig and scales it. Characters become glyph handles whose upper bits name a
// slot: 0 the font's own face, 1 the linked CJK face, 2 and up faces found by script; requests are
// forwarded to that slot's font. A face has one FreeType glyph slot, so lock_ stays held from
// loading a glyph until its result is copied out. The exported GDI functions sit on top and
// convert to logical units.
std::mutex& library_lock() {
  // The mutex is never destroyed, so a FaceHandle released during static destruction can still
  // lock it.
  static auto* m = new std::mutex;
  return *m;
}

// One FreeType library for the process; faces are opened and closed under library_lock().
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    // A failed initialisation is remembered as null and not tried again; open then refuses every
    // font.
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

// Only a to z change, so Chinese names pass through untouched and compare by their exact
// characters.
std::u16string upper(std::u16string s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

// Stops at the first zero or after LF_FACESIZE characters, so a name that fills the whole array
// without a terminator is not read past its end.
std::u16string face_name_of(const LOGFONTW& lf) {
  std::u16string s;
  for (size_t i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) s.push_back(lf.lfFaceName[i]);
  return s;
}

// Rows of kFaces are also used by position: fallback_face returns 0, 1, 2 and 6, and linked takes
// 6 as the CJK face. A new row belongs at the end, or those numbers must change with it.
struct FaceMapping {
  const char16_t* windows_name;
  const char* family;
  const char16_t* answered;  // the name GetTextFaceW gives
};

// The Windows faces the system names, on the installed faces that stand in for them.
const FaceMapping kFaces[] = {
    {u"Arial", "Liberation Sans", u"Arial"},
    {u"Times New Roman", "Liberation Serif", u"Times New Roman"},
    {u"Courier New", "Liberation Mono", u"Courier New"},
    {u"MS Shell Dlg", "Liberation Sans", u"MS Shell Dlg"},
    {u"MS Shell Dlg 2", "Liberation Sans", u"MS Shell Dlg 2"},
    {u"Tahoma", "Liberation Sans", u"Tahoma"},
    {u"SimSun", "WenQuanYi Zen Hei", u"SimSun"},
    {u"\u5B8B\u4F53", "WenQuanYi Zen Hei", u"\u5B8B\u4F53"},
    {u"Microsoft YaHei", "WenQuanYi Zen Hei", u"Microsoft YaHei"},
    {u"\u5FAE\u8F6F\u96C5\u9ED1", "WenQuanYi Zen Hei", u"\u5FAE\u8F6F\u96C5\u9ED1"},
};

// Used when no row has the requested name. The character set decides before pitch, and pitch
// before family: a Chinese character set gives SimSun even when the font also asks for a roman
// family.
const FaceMapping& fallback_face(const LOGFONTW& lf) {
  if (lf.lfCharSet == GB2312_CHARSET || lf.lfCharSet == CHINESEBIG5_CHARSET) return kFaces[6];
  // The low two bits hold the pitch and the high four the family: 0x12 splits into pitch 2
  // (variable) and family 0x10 (FF_ROMAN), which ends at Times New Roman.
  const BYTE pitch = lf.lfPitchAndFamily & 0x3, family = lf.lfPitchAndFamily & 0xF0;
  if (pitch == FIXED_PITCH || family == FF_MODERN) return kFaces[2];
  if (family == FF_ROMAN) return kFaces[1];
  return kFaces[0];
}

constexpr double kPi = 3.14159265358979323846;

// The largest em, in device pixels, a font is realised at: far above any screen's needs, and the
// largest type applications offer (1,638 points) still fits on a 600 dpi page.
constexpr double kMaxEm = 16384;

// From 26.6 fixed point to whole pixels, upwards: 65 (just over one pixel) gives 128 >> 6 = 2.
LONG ceil26(FT_Pos v) { return static_cast<LONG>((v + 63) >> 6); }
// To the nearest pixel, halves upwards: 95 gives 127 >> 6 = 1 and 96 gives 128 >> 6 = 2.
LONG round26(FT_Pos v) { return static_cast<LONG>((v + 32) >> 6); }

// open takes a number only once it has succeeded. Counting starts at 1 because the constructor
// gives an unopened font's engine_ the number 0.
std::atomic<ULONG> g_next_uniq{1};

}  // namespace

// Owns one FT_Face. The destructor takes library_lock(), which is not recursive, so a handle with
// an open face must not be destroyed by a thread already holding that lock.
struct FaceHandle {
  FT_Face face = nullptr;
  ~FaceHandle() {
    if (face) {
      std::lock_guard<std::mutex> g(library_lock());
      FT_Done_Face(face);
    }
  }
};

namespace {

// Held over a whole fontconfig lookup, including the copying of its result. open has finished with
// it, through choose_face, before it takes library_lock().
std::mutex& fc_lock() {
  static auto* m = new std::mutex;
  return *m;
}

// fontconfig's configuration, loaded once; fc_lock() held.
bool fc_ready() {
  // The outcome is kept, so a failed FcInit is not repeated; lookups then return a choice without
  // a file.
  static const bool ready = FcInit() == FcTrue;
  return ready;
}

// Only two weights and two slants are asked for. fontconfig may answer with a font lacking them,
// so take_face reads back what was really found and open simulates the rest.
void add_style(FcPattern* pat, bool bold, bool italic) {
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
}

// The file, face and style of a font fontconfig gave.
void take_face(FcPattern* font, winplat::FaceChoice* c) {
  FcChar8* file = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  // The string belongs to the pattern, so it is copied here, before the caller destroys the
  // pattern. Properties the pattern lacks leave the fields of c as they were.
  if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch && file) c->file = reinterpret_cast<const char*>(file);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) c->index = index;
  // Demibold already counts as bold, so open does not embolden such a face a second time.
  if (FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) == FcResultMatch) c->bold = weight >= FC_WEIGHT_DEMIBOLD;
  // Oblique faces count as italic too, which keeps open from slanting them again.
  if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch) c->italic = slant != FC_SLANT_ROMAN;
}

// The language fontconfig is asked for with a character of a right-to-left script.
const char* script_language(char32_t c) {
  if ((c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB4F)) return "he";
  if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
      (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
    return "ar";
  // For any other script the caller adds neither a family nor a language, and the search rests on
  // the character and style alone.
  return nullptr;
}

// The face that draws a character no linked face has, found by its script through fontconfig:
// for Arabic Noto Sans Arabic UI, a face made for interface text at the sizes of dialogs, and for
// Hebrew DejaVu Sans, before any other face with the language, so that every machine with the
// project's fonts draws them alike. Empty file when none has it.
winplat::FaceChoice script_face(char32_t c, bool bold, bool italic) {
  // Guards the cache below as well as fontconfig itself.
  std::lock_guard<std::mutex> g(fc_lock());
  static auto* cache = new std::map<std::tuple<char32_t, bool, bool>, winplat::FaceChoice>;
  const auto key = std::make_tuple(c, bold, italic);
  // A character no font has is cached too, as a choice with an empty file, so the costly sort is
  // not repeated for it.
  if (auto it = cache->find(key); it != cache->end()) return it->second;
  winplat::FaceChoice choice;
  if (!fc_ready()) return choice;
  FcConfig* config = FcConfigGetCurrent();
  FcPattern* pat = FcPatternCreate();
  FcCharSet* want = FcCharSetCreate();
  FcCharSetAddChar(want, c);
  FcPatternAddCharSet(pat, FC_CHARSET, want);
  if (const char* lang = script_language(c)) {
    if (std::strcmp(lang, "ar") == 0)
      FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("Noto Sans Arabic UI"));
    // Families are preferred in the order they are added: for Hebrew this is the first choice, for
    // Arabic it comes after the Noto face.
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  }
  add_style(pat, bold, italic);
  // Both substitutions complete the pattern with the configuration's rules and defaults, and
  // fontconfig expects them before a sort or a match.
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  // The list is ordered by closeness to the pattern and left untrimmed (FcFalse), so it may begin
  // with fonts that lack the character. The loop therefore checks each font's own character set
  // and takes the first that has it.
  if (FcFontSet* set = FcFontSort(config, pat, FcFalse, nullptr, &result)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcCharSet* has = nullptr;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, c))
        continue;
      take_face(set->fonts[i], &choice);
      FcChar8* family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family) {
        choice.family = reinterpret_cast<const char*>(family);
        // script_slot writes this name into the lfFaceName of the font it opens.
        choice.windows_name.assign(choice.family.begin(), choice.family.end());
      }
      break;
    }
    // The has and family pointers point into the set, so it is destroyed only after the face has
    // been copied.
    FcFontSetDestroy(set);
  }
  FcCharSetDestroy(want);
  FcPatternDestroy(pat);
  // Keeps the cache bounded. Callers receive copies, so emptying it takes nothing away from them.
  if (cache->size() >= 4096) cache->clear();
  return (*cache)[key] = choice;
}

}  // namespace

}  // namespace gdi

namespace winplat {

// Finds the row for the requested name regardless of ASCII case, else the fallback row, and asks
// fontconfig for its family. "tahoma" leads to Liberation Sans but is answered as Tahoma; an
// unknown name with FF_ROMAN leads to Liberation Serif, answered as Times New Roman. family and
// windows_name come from the row, whatever file fontconfig returns.
FaceChoice choose_face(const LOGFONTW& lf) {
  using namespace gdi;
  const std::u16string name = upper(face_name_of(lf));
  const FaceMapping* m = nullptr;
  for (const auto& f : kFaces)
    if (upper(f.windows_name) == name) m = &f;
  if (!m) m = &fallback_face(lf);
  FaceChoice c;
  c.windows_name = m->answered;
  c.family = m->family;
  std::lock_guard<std::mutex> g(fc_lock());
  // The choice goes back with an empty file, which open treats as failure.
  if (!fc_ready()) return c;
  FcConfig* config = FcConfigGetCurrent();
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(m->family));
  // The same weight limit as in open and script_slot; the three must agree, or a bold request
  // would get a regular face without simulated bold.
  add_style(pat, lf.lfWeight >= FW_SEMIBOLD, lf.lfItalic != 0);
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  // This gives the closest installed font, so a missing family yields another family's file rather
  // than no match.
  FcPattern* match = FcFontMatch(config, pat, &result);
  if (match) {
    take_face(match, &c);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return c;
}

}  // namespace winplat

namespace gdi {

// A placeholder engine font with number 0; open replaces it once the face is ready.
RealFont::RealFont()
    : engine_(0, nullptr) {}

RealFont::~RealFont() {
  // The HarfBuzz font uses the FT_Face without owning it, so it has to go first. The body of a
  // destructor runs before the members are destroyed, which leaves face_ alive here.
  if (hb_) hb_font_destroy(hb_);
}

// Returns the one shared font for this combination of logical font, scales and screen flag,
// opening it on first use. Null means it could not be opened; that is not cached, so the next call
// tries again.
std::shared_ptr<RealFont> RealFont::realize(const LOGFONTW& lf, double scale_x, double scale_y, bool screen) {
  // A key of fixed size compared with memcmp: comparing variable-length vectors here makes GCC's
  // optimiser warn of an impossible memcmp bound, which fails the release build.
  struct Key {
    // The LOGFONTW, the two scales and the screen flag end to end: 92 + 16 + 1 = 109 bytes.
    std::array<BYTE, sizeof(LOGFONTW) + 2 * sizeof(double) + 1> bytes{};
    bool operator<(const Key& o) const { return std::memcmp(bytes.data(), o.bytes.data(), bytes.size()) < 0; }
  };
  Key key;
  // The raw bytes count, including characters behind the face name's terminator. Code that
  // replaces the name should clear the whole array first, as linked does, or equal fonts get
  // different keys.
  std::memcpy(key.bytes.data(), &lf, sizeof lf);
  std::memcpy(key.bytes.data() + sizeof lf, &scale_x, sizeof scale_x);
  std::memcpy(key.bytes.data() + sizeof lf + sizeof scale_x, &scale_y, sizeof scale_y);
  key.bytes.back() = screen ? 1 : 0;
  // The realised fonts are kept, so that the same logical font keeps its iUniq (drivers cache
  // glyphs by it); a long-running process with many sizes starts afresh now and then.
  static std::mutex m;
  static auto* cache = new std::map<Key, std::shared_ptr<RealFont>>;
  // Held while the font is opened, so two threads asking for the same font do not open it twice.
  // linked calls in here with link_lock_ held, so nothing reached from open may take that font's
  // link_lock_.
  std::lock_guard<std::mutex> g(m);
  auto it = cache->find(key);
  if (it != cache->end()) return it->second;
  std::shared_ptr<RealFont> f(new RealFont);
  if (!f->open(lf, scale_x, scale_y, screen)) return nullptr;
  // Users keep their fonts through their shared pointers; only the cache lets go. With 256 entries
  // stored, the next new font empties the map and becomes its first entry.
  if (cache->size() >= 256) cache->clear();
  (*cache)[key] = f;
  return f;
}

// Picks the face, opens and scales it, then reads the metrics, which depend on the scaled size.
// script_slot passes chosen to bypass the name mapping. After false the object is only half set up
// and its callers drop it.
bool RealFont::open(const LOGFONTW& lf, double scale_x, double scale_y, bool screen,
                    const winplat::FaceChoice* chosen) {
  lf_ = lf;
  scale_x_ = scale_x;
  scale_y_ = scale_y;
  screen_ = screen;
  choice_ = chosen ? *chosen : winplat::choose_face(lf);
  if (choice_.file.empty() || !library()) return false;
  face_ = std::make_unique<FaceHandle>();
  {
    std::lock_guard<std::mutex> g(library_lock());
    if (FT_New_Face(library(), choice_.file.c_str(), choice_.index, &face_->face) != 0) {
      // Leaves the handle empty, so its destructor does not close a face that was never opened.
      face_->face = nullptr;
      return false;
    }
  }
  FT_Face face = face_->face;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // Faces without scalable outlines report 0 units; 2048 keeps the divisions and products below
  // meaningful.
  const double upem = face->units_per_EM ? face->units_per_EM : 2048;
  const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double win_asc = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
  // Tests usWinAscent on purpose like the line above, so that ascent and descent come from the
  // same table and a usWinDescent of 0 is kept. FreeType's own descender is negative below the
  // baseline, hence the minus sign.
  const double win_desc = os2 && os2->usWinAscent ? os2->usWinDescent : -face->descender;
  const double sy = std::fabs(scale_y), sx = std::fabs(scale_x);
  // Negative heights are the em (character height), positive ones the cell (ascent + descent).
  double em;
  // With 2048 units per em and a Windows ascent and descent of 1854 and 434, a height of -16 at
  // scale 1 gives an em of 16 pixels, while +16 gives 16 * 2048 / 2288, about 14.32, so that the
  // whole cell is 16 pixels high.
  if (lf.lfHeight < 0)
    em = -static_cast<double>(lf.lfHeight) * sy;
  else if (lf.lfHeight > 0)
    em = lf.lfHeight * sy * upem / (win_asc + win_desc);
  else
    em = 0;  // the caller's default
  // Also catches a vertical scale of 0, which would make the em 0 for any height.
  if (em <= 0) em = 12;
  double em_x = em;
  // A width stretches the face sideways until its average character is that wide: with 2000 units
  // per em and an average of 1000, a width of 8 at scale 1 needs a horizontal em of 16 pixels.
  // Without the OS/2 average the proportions stay the face's own.
  if (lf.lfWidth != 0 && os2 && os2->xAvgCharWidth > 0)
    em_x = std::fabs(static_cast<double>(lf.lfWidth)) * sx * upem / os2->xAvgCharWidth;
  // The mapper has no size above kMaxEm and, as it takes the largest size that does not exceed
  // the request, gives that one for any larger request.
  em = std::min(em, kMaxEm);
  em_x = std::min(em_x, kMaxEm);
  FT_Size_RequestRec req{};
  req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  // Sizes go to FreeType in 26.6 pixels and are at least 64, one pixel: an em of 14.32 becomes
  // 916. The resolution fields stay 0, so FreeType does not convert from points.
  req.width = std::max<FT_Long>(64, std::lround(em_x * 64));
  req.height = std::max<FT_Long>(64, std::lround(em * 64));
  if (FT_Request_Size(face, &req) != 0) return false;
  // Factors from font units to 26.6 pixels, valid only after the size request above. Vertical
  // measures use ys and horizontal ones xs, since lfWidth can make them differ.
  const FT_Fixed ys = face->size->metrics.y_scale, xs = face->size->metrics.x_scale;
  em_ = round26(static_cast<FT_Pos>(req.height));
  // Ascent and descent round up, so the cell does not cut off a part of a pixel.
  ascent_ = ceil26(FT_MulFix(static_cast<FT_Long>(win_asc), ys));
  descent_ = ceil26(FT_MulFix(static_cast<FT_Long>(win_desc), ys));
  const double line_gap = face->height - (face->ascender - face->descender);
  // The gap between lines, less what the Windows cell already adds to the face's own ascent and
  // descent. With a height of 2355, a span of 2288 and a Windows cell of 2320, the gap is 67 and
  // 67 - 32 = 35 units remain. A negative result becomes 0 below.
  const double ext = line_gap - ((win_asc + win_desc) - (face->ascender - face->descender));
  ext_leading_ = std::max<LONG>(0, round26(FT_MulFix(static_cast<FT_Long>(ext), ys)));
  ave_width_ = os2 ? round26(FT_MulFix(os2->xAvgCharWidth, xs)) : em_ / 2;
  max_width_ = round26(FT_MulFix(face->max_advance_width, xs));
  ul_size_ = std::max<LONG>(1, round26(FT_MulFix(face->underline_thickness, ys)));
  // FreeType gives the middle of the underline, measured upwards. The sign is turned for y down,
  // and half the thickness is taken off to reach the top edge: a middle 3 pixels below the
  // baseline and a thickness of 2 start at 2.
  ul_pos_ = round26(FT_MulFix(-face->underline_position, ys)) - ul_size_ / 2;
  if (os2) {
    so_size_ = std::max<LONG>(1, round26(FT_MulFix(os2->yStrikeoutSize, ys)));
    // Measured from the baseline with y down, so a line through the letters has a negative
    // position.
    so_pos_ = -round26(FT_MulFix(os2->yStrikeoutPosition, ys));
  } else {
    so_size_ = ul_size_;
    so_pos_ = -ascent_ / 3;
  }
  fixed_ = FT_IS_FIXED_WIDTH(face) != 0;
  // The escapement is in tenths of a degree: 900 is 90 degrees, or pi / 2.
  angle_ = lf.lfEscapement / 10.0 * kPi / 180.0;
  synth_bold_ = lf.lfWeight >= FW_SEMIBOLD && !choice_.bold;
  synth_italic_ = lf.lfItalic && !choice_.italic;
  // One twenty-fourth of the em in 26.6, but at least a whole pixel: an em of 14.32 pixels (916)
  // gives 38 and is raised to 64, an em of 48 pixels (3072) gives 128, two pixels.
  bold_strength_ = synth_bold_ ? std::max<LONG>(64, static_cast<LONG>(req.height / 24)) : 0;
  uniq_ = g_next_uniq.fetch_add(1);
  // The callback keeps this, so the object must stay where it is while engine_ is in use. It calls
  // glyph, which takes lock_, so images must not be requested with lock_ held.
  engine_ = winplat::EngineFont(uniq_, [this](HGLYPH hg, winplat::GlyphImage* out) {
    const GlyphInfo* gi = glyph(hg, true);
    if (!gi) return false;
    *out = gi->image;
    return true;
  });
  return true;
}

// Looks in this face alone; index 0 is FreeType's answer for a character the charmap lacks.
bool RealFont::has_char(char32_t c) {
  std::lock_guard<std::mutex> g(lock_);
  return FT_Get_Char_Index(face_->face, c) != 0;
}

// Tries the font's own face first, then the linked CJK face, then a search by script. Control
// characters stop after the first step, and right-to-left scripts skip the linked face, though
// script_slot may still answer 1 when fontconfig picks that very file.
unsigned RealFont::slot_of(char32_t c) {
  if (has_char(c)) return 0;
  if (c < 0x20) return kNoSlot;
  if (!right_to_left_script(c)) {
    RealFont* l = linked();
    if (l && l->has_char(c)) return 1;
  }
  return script_slot(c);
}

// The handle is the glyph's index in its face with the slot above it. A character found nowhere
// gives plain 0, the missing glyph of the font's own face.
UINT RealFont::glyph_index(char32_t c) {
  const unsigned slot = slot_of(c);
  RealFont* f = slot == kNoSlot ? nullptr : slot_font(slot);
  if (!f) return 0;
  UINT index;
  {
    // The lock is that of the font owning the face, which is not this one for slots above 0.
    std::lock_guard<std::mutex> g(f->lock_);
    index = FT_Get_Char_Index(f->face_->face, c);
  }
  return index ? index | (slot << kSlotShift) : 0;
}

// Maps the face fontconfig finds for a character to a slot, opening it on first use. The own face
// is refused, since slot_of has already found the character missing there, and the linked face is
// recognised as slot 1 instead of being opened again.
unsigned RealFont::script_slot(char32_t c) {
  const winplat::FaceChoice face = script_face(c, lf_.lfWeight >= FW_SEMIBOLD, lf_.lfItalic != 0);
  if (face.file.empty() || (face.file == choice_.file && face.index == choice_.index)) return kNoSlot;
  // Must come before link_lock_ is taken below, because linked takes that lock itself.
  RealFont* cjk = linked();
  if (cjk && face.file == cjk->choice_.file && face.index == cjk->choice_.index) return 1;
  // The index is part of the key because one collection file can hold several faces.
  const std::string key = face.file + "#" + std::to_string(face.index);
  // The letters of a right-to-left script are told apart by their dots, hamzas and maddas, which
  // the face's glyphs then keep apart at any size.
  const bool marks = right_to_left_script(c);
  std::lock_guard<std::mutex> g(link_lock_);
  for (size_t i = 0; i < fallback_files_.size(); ++i)
    if (fallback_files_[i] == key) {
      // An empty entry records a face that failed to open, so it is not tried again for every
      // character.
      if (!fallbacks_[i]) return kNoSlot;
      if (marks) fallbacks_[i]->keep_marks_ = true;
      // Slots 0 and 1 are the own and the linked face, so entry 0 is slot 2.
      return static_cast<unsigned>(i + 2);
    }
  // The handle's slot field has room for this many faces.
  if (fallbacks_.size() + 2 > (~0u >> kSlotShift)) return kNoSlot;
  // The same size, weight, slant and escapement on the face found.
  LOGFONTW lf = lf_;
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), 0);
  for (size_t i = 0; i < face.windows_name.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face.windows_name[i];
  // Opened directly instead of through realize, whose key has no room for the chosen file. The
  // fallback therefore belongs to this font alone.
  std::shared_ptr<RealFont> f(new RealFont);
  if (f->open(lf, scale_x_, scale_y_, screen_, &face))
    f->keep_marks_ = marks;
  else
    f.reset();
  // The two vectors grow together, failures included, so one index serves both. Entries are added
  // only at the end, because handles already given out contain the slot number.
  fallback_files_.push_back(key);
  fallbacks_.push_back(f);
  // The size already counts the new entry: the first fallback makes it 1 and gets slot 2.
  return f ? static_cast<unsigned>(fallbacks_.size() + 1) : kNoSlot;
}

// The font stays owned by this one, so the pointer must not outlive it. Since link_lock_ is taken
// here or in linked for any slot but 0, callers must not hold it.
RealFont* RealFont::slot_font(unsigned slot) {
  if (slot == 0) return this;
  if (slot == 1) return linked();
  std::lock_guard<std::mutex> g(link_lock_);
  return slot - 2 < fallbacks_.size() ? fallbacks_[slot - 2].get() : nullptr;
}

UINT RealFont::glyph_count() const { return static_cast<UINT>(face_->face->num_glyphs); }

// Packs a handle into 16 bits by numbering the faces' glyphs one after another in slot order. With
// 3000 glyphs in the own face and 20000 in the linked one, glyph 5 of slot 2 becomes 3000 + 20000
// + 5 = 23005. Any moved-marks bits are dropped, and a number that does not fit gives 0.
WORD RealFont::glyph_word(UINT hg) {
  const unsigned slot = hg >> kSlotShift;
  UINT word = hg & kGlyphMask;
  for (unsigned s = 0; s < slot; ++s)
    if (RealFont* f = slot_font(s)) word += f->glyph_count();
  return word <= 0xFFFF ? static_cast<WORD>(word) : 0;
}

// The inverse of glyph_word: 23005 passes the first 3000 and the next 20000 glyphs and leaves
// glyph 5 of slot 2. Both must walk the slots in the same order and skip absent faces alike.
// Fallbacks opened later lie behind the existing ones and do not shift earlier words.
UINT RealFont::glyph_of_word(WORD w) {
  size_t slots;
  {
    std::lock_guard<std::mutex> g(link_lock_);
    // Only the count is read under the lock, which must be free again before slot_font is called.
    slots = fallbacks_.size() + 2;
  }
  UINT base = 0;
  for (unsigned s = 0; s < slots; ++s) {
    RealFont* f = slot_font(s);
    if (!f) continue;
    if (w < base + f->glyph_count()) return (w - base) | (s << kSlotShift);
    base += f->glyph_count();
  }
  return w;  // beyond every face: the face's own notion of a missing glyph
}

// Shapes the buffer in place with this face only. lock_ is needed because HarfBuzz loads glyphs
// through the same FT_Face as load_outline, and it also covers the first creation of hb_.
void RealFont::shape(hb_buffer_t* buffer) {
  std::lock_guard<std::mutex> g(lock_);
  if (!hb_) {
    hb_ = hb_ft_font_create(face_->face, nullptr);
    // The advances the glyphs are drawn with: hinted as their bitmaps are, whole pixels.
    hb_ft_font_set_load_flags(hb_, static_cast<int>(load_flags()));
  }
  hb_shape(hb_, buffer, nullptr, 0);
}

RealFont* RealFont::linked() {
  std::lock_guard<std::mutex> g(link_lock_);
  if (!link_tried_) {
    // Set before the attempt, so a missing CJK face is looked for only once per font.
    link_tried_ = true;
    // A font already on that family gets no link; otherwise it would look up a missing character
    // in the same family again.
    if (choice_.family != kFaces[6].family) {
      // The same size, weight, slant and escapement; bold and italic are simulated on the CJK
      // face as on any face without them.
      LOGFONTW lf = lf_;
      // The whole array is cleared, not just overwritten, since realize compares all its bytes and
      // leftovers of a longer name would make a separate cache entry.
      std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), 0);
      for (size_t i = 0; kFaces[6].windows_name[i]; ++i) lf.lfFaceName[i] = kFaces[6].windows_name[i];
      lf.lfCharSet = GB2312_CHARSET;
      linked_ = realize(lf, scale_x_, scale_y_, screen_);
    }
  }
  return linked_.get();
}

namespace {

constexpr int kMoves = 2 * kMarkReach + 1;  // the moves along each axis

// Numbers the moves row by row from 1, leaving 0 for a glyph that was not moved. If kMarkReach
// were 1, kMoves would be 3 and the move (1, -1) would give 1 + 0 * 3 + 2 = 3. Both parts must lie
// within the reach, or the code would stand for another move.
UINT moved_code(POINT move) { return 1 + static_cast<UINT>((move.y + kMarkReach) * kMoves + move.x + kMarkReach); }

}  // namespace

// Returns the cached image and measures, or loads them on first use; null when the glyph cannot be
// loaded. The slot is taken off first, and the font owning the face resolves the rest and keeps it
// in its own maps. The maps hold pointers, so a result stays in place when they grow.
const GlyphInfo* RealFont::glyph(UINT index, bool rotated) {
  if (const unsigned slot = index >> kSlotShift) {
    RealFont* l = slot_font(slot);
    return l ? l->glyph(index & kIndexMask, rotated) : nullptr;
  }
  // Without an escapement both kinds are the same image, so they share upright_ and are rendered
  // once.
  if (angle_ == 0) rotated = false;
  const UINT moved = index >> kMovedShift;
  // The glyph with its marks moved is the glyph's own image with its marks' dots moved.
  const GlyphInfo* own = moved ? glyph(index & kGlyphMask, rotated) : nullptr;
  if (moved && !own) return nullptr;
  // Taken only after the recursive call for the unmoved glyph, which locks lock_ itself.
  std::lock_guard<std::mutex> g(lock_);
  auto& map = rotated ? glyphs_ : upright_;
  auto it = map.find(index);
  if (it != map.end()) return it->second.get();
  auto gi = std::make_unique<GlyphInfo>();
  if (moved) {
    *gi = *own;
    // Undoes moved_code: with a reach of 1, the value 3 becomes 2, whose remainder by 3 gives x =
    // 2 - 1 = 1 and whose quotient gives y = 0 - 1 = -1. A code beyond the grid leaves the image
    // unmoved.
    const int code = static_cast<int>(moved) - 1;
    if (!own->marks.empty() && code < kMoves * kMoves)
      gi->image = with_marks_moved(own->image, own->marks, code % kMoves - kMarkReach, code / kMoves - kMarkReach);
    // Without marks, keep_marks_apart does not move this glyph a second time.
    gi->marks.clear();
  } else if (!load(index, rotated, gi.get())) {
    // A failure is not cached, so a later call tries again.
    return nullptr;
  }
  return (map[index] = std::move(gi)).get();
}

// Looks at the whole line at once, because marks of neighbouring glyphs can run into each other,
// and writes the moves into the handles. glyph later builds the altered images from those bits, so
// positions and advances stay the same.
void RealFont::keep_marks_apart(std::vector<winplat::EngineString::Glyph>& glyphs) {
  std::vector<LineGlyph> line(glyphs.size());
  bool marks = false;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GlyphInfo* g = glyph(glyphs[i].hg, true);
    // The entry stays at its default, which keeps line and glyphs on the same indices.
    if (!g) continue;
    line[i] = LineGlyph{glyphs[i].pos, &g->image, &g->marks};
    marks = marks || !g->marks.empty();
  }
  // Lines without marks, the usual case, end here with their handles untouched.
  if (!marks) return;
  const std::vector<POINT> moves = marks_apart_in_line(line);
  for (size_t i = 0; i < glyphs.size(); ++i)
    if (moves[i].x != 0 || moves[i].y != 0) glyphs[i].hg |= moved_code(moves[i]) << kMovedShift;
}

// The advance in whole pixels along an unturned baseline, without rendering the glyph. It uses the
// value of an upright glyph already loaded, then advances_, and only then loads the outline. A
// glyph that fails to load counts as 0 and is not remembered.
LONG RealFont::advance(UINT index) {
  if (const unsigned slot = index >> kSlotShift) {
    RealFont* l = slot_font(slot);
    return l ? l->advance(index & kIndexMask) : 0;
  }
  // Moving the marks does not change the advance, so those bits are dropped.
  index &= kGlyphMask;
  std::lock_guard<std::mutex> g(lock_);
  if (auto it = upright_.find(index); it != upright_.end()) return it->second->advance;
  if (auto it = advances_.find(index); it != advances_.end()) return it->second;
  long adv = 0;
  if (!load_outline(index, &adv)) return 0;
  return advances_[index] = round26(adv);
}

int32_t RealFont::load_flags() const {
  // On the screen the autohinter's light hinting: stems and bowls on whole pixels up and down,
  // advances the face's design widths rounded to whole pixels, as Windows' hinted widths of the
  // faces these stand in for are (the stronger hintings widen most lowercase letters by a pixel,
  // which makes every dialog's base unit, and so every dialog, a sixth wider). The glyphs are
  // rendered as 1-bit bitmaps either way.
  return screen_ ? FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT : FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;
}

// Leaves the glyph in the face's single glyph slot with simulated bold and italic applied, and
// gives its advance in 26.6. The next load overwrites the slot, so the caller holds lock_ until it
// has read what it needs.
bool RealFont::load_outline(UINT index, long* advance) {
  FT_Face face = face_->face;
  if (FT_Load_Glyph(face, index, load_flags()) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  *advance = slot->advance.x;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (synth_bold_) {
      // Emboldening makes the outline wider by the strength, so the advance grows by the same
      // amount to keep letters from touching.
      FT_Outline_Embolden(&slot->outline, bold_strength_);
      *advance += bold_strength_;
    }
    if (synth_italic_) {
      // In 16.16, 0x5000 is 0.3125: a point 16 pixels above the baseline moves 5 pixels to the
      // right, one on the baseline stays. The advance is unchanged.
      FT_Matrix shear{0x10000, 0x5000, 0, 0x10000};  // about 17 degrees
      FT_Outline_Transform(&slot->outline, &shear);
    }
  }
  return true;
}

// Appends the glyph's contours to out, with x and y as the device position of its origin on the
// baseline. Like advance it drops the moved-marks bits, so marks stand where the face puts them.
bool RealFont::add_outline(UINT index, double x, double y, Shape& out) {
  if (const unsigned slot = index >> kSlotShift) {
    RealFont* l = slot_font(slot);
    return l && l->add_outline(index & kIndexMask, x, y, out);
  }
  index &= kGlyphMask;
  std::lock_guard<std::mutex> g(lock_);
  long adv = 0;
  // The outline of the glyph as this DC draws it: autohinted on a screen or bitmap, the face's
  // own hinting on a printer.
  if (!load_outline(index, &adv)) return false;
  FT_GlyphSlot slot = face_->face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;  // a bitmap-only glyph has no outline
  // The state handed through FreeType's untyped user pointer to the callbacks, which cannot
  // capture anything themselves. last is the current point in FreeType's units, which conic_to
  // needs as the start of its curve.
  struct Walk {
    Shape* out;
    double x, y, c, s;
    bool open = false;
    FT_Vector last{};
    Pt at(const FT_Vector* v) const {
      // 26.6 upright, y up; turned by the escapement and placed with y down.
      const double ux = v->x / 64.0, uy = v->y / 64.0;
      // At 90 degrees (c = 0, s = 1) a point 10 pixels along the baseline lands at (x, y - 10),
      // straight up the page.
      return Pt{x + ux * c - uy * s, y - (ux * s + uy * c)};
    }
  } walk{&out, x, y, std::cos(angle_), std::sin(angle_)};
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* w = static_cast<Walk*>(u);
    // FreeType begins a contour with move_to and does not report its end, so the previous one is
    // closed here and the last one after the decomposition.
    if (w->open) w->out->close();
    w->out->move_to(w->at(to));
    w->open = true;
    w->last = *to;
    // Zero tells FreeType to go on; any other value would stop the decomposition.
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    auto* w = static_cast<Walk*>(u);
    w->out->line_to(w->at(to));
    w->last = *to;
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* u) {
    auto* w = static_cast<Walk*>(u);
    // The quadratic curve as the cubic that traces it.
    const FT_Vector c1{w->last.x + 2 * (control->x - w->last.x) / 3, w->last.y + 2 * (control->y - w->last.y) / 3};
    // Each control point lies two thirds of the way from its end of the curve to the quadratic's
    // control point: from 0 over 30 to 60 they are 20 and 40.
    const FT_Vector c2{to->x + 2 * (control->x - to->x) / 3, to->y + 2 * (control->y - to->y) / 3};
    w->out->bezier_to(w->at(&c1), w->at(&c2), w->at(to));
    w->last = *to;
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* w = static_cast<Walk*>(u);
    w->out->bezier_to(w->at(c1), w->at(c2), w->at(to));
    w->last = *to;
    return 0;
  };
  if (FT_Outline_Decompose(&slot->outline, &funcs, &walk) != 0) return false;
  if (walk.open) out.close();
  return true;
}

// Fills a GlyphInfo with the advance, the 1-bit image and the ABC widths; glyph calls it with
// lock_ held. The steps all alter the one glyph slot, so the order counts: the outline is loaded
// and styled, then turned, then rendered.
bool RealFont::load(UINT index, bool rotated, GlyphInfo* out) {
  long adv = 0;
  if (!load_outline(index, &adv)) return false;
  FT_GlyphSlot slot = face_->face->glyph;
  out->advance = round26(adv);
  if (rotated && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    const double c = std::cos(angle_), s = std::sin(angle_);
    // A counterclockwise turn in 16.16, in FreeType's y-up space: 90 degrees gives 0, -65536,
    // 65536, 0.
    FT_Matrix rot{static_cast<FT_Fixed>(std::lround(c * 65536)), static_cast<FT_Fixed>(std::lround(-s * 65536)),
                  static_cast<FT_Fixed>(std::lround(s * 65536)), static_cast<FT_Fixed>(std::lround(c * 65536))};
    FT_Outline_Transform(&slot->outline, &rot);
    // The advance turns with the baseline (its length kept whole, so runs do not drift).
    out->adv_x = out->advance * c;
    // Device y grows downwards, so text rising at 90 degrees with an advance of 10 moves by -10.
    out->adv_y = -out->advance * s;
  } else {
    out->adv_x = out->advance;
    out->adv_y = 0;
  }
  auto& img = out->image;
  // For faces opened for right-to-left scripts. When render_marks_apart declines, the glyph is
  // rendered in the ordinary way below.
  if (keep_marks_ && slot->format == FT_GLYPH_FORMAT_OUTLINE &&
      render_marks_apart(library(), slot->outline, static_cast<double>(em_), &img, &out->marks)) {
    out->abc_a = img.origin.x;
    out->abc_b = img.size.cx;
    return true;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& bm = slot->bitmap;
  // A space has an empty bitmap; it takes the other branch and still succeeds, with an empty image
  // and its advance intact.
  if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_MONO) {
    img.size = SIZEL{static_cast<LONG>(bm.width), static_cast<LONG>(bm.rows)};
    // bitmap_top counts upwards from the baseline to the top row, and the image's origin has y
    // down.
    img.origin = POINTL{slot->bitmap_left, -slot->bitmap_top};
    const size_t row_bytes = (bm.width + 7) / 8;
    img.rows.resize(row_bytes * bm.rows);
    for (unsigned r = 0; r < bm.rows; ++r) {
      // FreeType's rows may be padded and its pitch may be negative, so rows are copied one at a
      // time with signed arithmetic. The copy is packed to whole bytes: 9 pixels take 2.
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      std::memcpy(img.rows.data() + r * row_bytes, src, row_bytes);
    }
    out->abc_a = slot->bitmap_left;
    out->abc_b = static_cast<LONG>(bm.width);
  } else {
    img = winplat::GlyphImage{};
    out->abc_a = 0;
    out->abc_b = 0;
  }
  return true;
}

// The font a DC draws and measures with, scaled to its device. Without a selected font an all-zero
// LOGFONTW is used, which choose_face resolves to Arial's row.
std::shared_ptr<RealFont> dc_font(const Dc& dc) {
  const Mapping m = mapping_of(dc.attr);
  LOGFONTW lf = dc.attr.font ? dc.attr.font->lf : LOGFONTW{};
  if (lf.lfHeight == 0) {
    // Twelve points at the device's resolution.
    const LONG dpi = dc.pdev && dc.pdev->gdiinfo.ulLogPixelsY ? static_cast<LONG>(dc.pdev->gdiinfo.ulLogPixelsY) : 96;
    // The height is in logical units because open scales it again. At 96 dpi twelve points are 16
    // pixels; with a vertical scale of 2 the height becomes -8, which open turns back into 16.
    lf.lfHeight = -std::max<LONG>(1, round_coord(12.0 * dpi / 72.0 / std::fabs(m.sy)));
  }
  // A DC without a printer's PDEV draws on the screen or a bitmap for it; a mirrored DC draws the
  // same glyphs.
  return RealFont::realize(lf, std::fabs(m.sx), m.sy, !dc.pdev);
}

// Converts lengths, not positions: the origin plays no part, and a mirrored axis still gives a
// positive width.
LONG to_logical_x(const Dc& dc, double v) { return round_coord(v / std::fabs(mapping_of(dc.attr).sx)); }
LONG to_logical_y(const Dc& dc, double v) { return round_coord(v / std::fabs(mapping_of(dc.attr).sy)); }

namespace {

// Works in device pixels inside the font and converts at the end. With dc null a pixel is a unit,
// which is how EnumFontFamiliesExW gets its figures.
void fill_metrics(const Dc* dc, RealFont& f, TEXTMETRICW* tm) {
  auto lx = [&](double v) { return dc ? to_logical_x(*dc, v) : round_coord(v); };
  auto ly = [&](double v) { return dc ? to_logical_y(*dc, v) : round_coord(v); };
  const LOGFONTW& lf = f.logfont();
  *tm = TEXTMETRICW{};
  tm->tmAscent = ly(f.ascent());
  tm->tmDescent = ly(f.descent());
  // Adds the two rounded values instead of rounding their sum, so that height equals ascent plus
  // descent exactly.
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmInternalLeading = std::max<LONG>(0, ly(f.ascent() + f.descent() - f.em()));
  tm->tmExternalLeading = ly(f.external_leading());
  tm->tmAveCharWidth = lx(f.ave_width());
  tm->tmMaxCharWidth = lx(f.max_width());
  tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = lf.lfItalic ? 255 : 0;
  tm->tmUnderlined = lf.lfUnderline ? 255 : 0;
  tm->tmStruckOut = lf.lfStrikeOut ? 255 : 0;
  // TMPF_FIXED_PITCH set means the font is NOT fixed pitch, as documented; TMPF_VECTOR and
  // TMPF_TRUETYPE for scalable faces.
  tm->tmPitchAndFamily = static_cast<BYTE>((f.fixed_pitch() ? 0 : 0x01) | 0x02 | 0x04 | (lf.lfPitchAndFamily & 0xF0));
  // Goes by the family chosen, not by the lfCharSet asked for.
  const bool cjk = f.choice().family.find("WenQuanYi") != std::string::npos;
  tm->tmCharSet = cjk ? GB2312_CHARSET : ANSI_CHARSET;
}

// The advances of a string's characters in device pixels (the font's own, whole pixels).
std::vector<LONG> advances(RealFont& f, const char16_t* s, size_t n) {
  // One advance for each UTF-16 unit, without shaping; GetTextExtentExPointW uses this when
  // needs_shaping finds no reason for more.
  std::vector<LONG> out(n, 0);
  for (size_t i = 0; i < n; ++i) out[i] = f.advance(f.glyph_index(s[i]));
  return out;
}

}  // namespace

}  // namespace gdi

using namespace gdi;

// Only stores the description. No face is opened until the font is realised for a DC, so an
// unknown face name does not fail here.
EXTERN_C HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_shared<FontObject>();
  f->lf = *lplf;
  // Forces a terminator, which cuts a name that fills the array to 31 characters.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return to_handle<HFONT>(insert(std::move(f)));
}

EXTERN_C HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW w{};
  // The two structures have the same layout up to the face name, so everything before it can be
  // copied as it is.
  std::memcpy(&w, lplf, offsetof(LOGFONTA, lfFaceName));
  // One byte longer than the field, so a name filling all 32 bytes is still terminated.
  char name[LF_FACESIZE + 1] = {};
  std::memcpy(name, lplf->lfFaceName, LF_FACESIZE);
  MultiByteToWideChar(CP_ACP, 0, name, -1, reinterpret_cast<LPWSTR>(w.lfFaceName), LF_FACESIZE - 1);
  return CreateFontIndirectW(&w);
}

EXTERN_C HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                  DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                  DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                                  LPCWSTR pszFaceName) {
  LOGFONTW lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  // Any nonzero value becomes 1; a plain cast to BYTE would turn 256 into 0.
  lf.lfItalic = static_cast<BYTE>(bItalic ? 1 : 0);
  lf.lfUnderline = static_cast<BYTE>(bUnderline ? 1 : 0);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut ? 1 : 0);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  // Copies at most 31 characters into the zeroed array, so the name stays terminated. A null name
  // stays empty, and fallback_face then chooses by character set, pitch and family.
  for (size_t i = 0; pszFaceName && pszFaceName[i] && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = pszFaceName[i];
  return CreateFontIndirectW(&lf);
}

EXTERN_C HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                  DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                  DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                                  LPCSTR pszFaceName) {
  WCHAR name[LF_FACESIZE] = {};
  if (pszFaceName) MultiByteToWideChar(CP_ACP, 0, pszFaceName, -1, name, LF_FACESIZE - 1);
  return CreateFontW(cHeight, cWidth, cEscapement, cOrientation, cWeight, bItalic, bUnderline, bStrikeOut, iCharSet,
                     iOutPrecision, iClipPrecision, iQuality, iPitchAndFamily, name);
}

EXTERN_C BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  if (!lptm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_font(hdc, [&](Dc& dc, RealFont& f) {
    fill_metrics(&dc, f, lptm);
    return true;
  });
}

// Without a buffer the result is the length needed, terminator included; with one it is the number
// of characters copied, without it. For Tahoma that is 7, or 3 with a buffer of 4, which receives
// "Tah". Failure gives 0.
EXTERN_C int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
  int result = 0;
  with_font(hdc, [&](Dc&, RealFont& f) {
    const std::u16string& name = f.choice().windows_name;
    if (!lpName) {
      result = static_cast<int>(name.size()) + 1;
      return true;
    }
    if (c <= 0) return false;
    const size_t n = std::min(name.size(), static_cast<size_t>(c - 1));
    for (size_t i = 0; i < n; ++i) lpName[i] = name[i];
    lpName[n] = 0;
    result = static_cast<int>(n);
    return true;
  });
  return result;
}

// Reports the width up to and including each character, how many characters fit, and the size of
// the whole text. A negative nMaxExtent means no limit. With scale 1, advances of 7, 7 and 3 and
// an extra of 1, the running widths are 8, 16 and 20, and a limit of 17 fits 2 characters.
EXTERN_C BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                           LPINT lpnDx, LPSIZE lpSize) {
  if (cchString < 0 || (cchString > 0 && !lpszString) || !lpSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_font(hdc, [&](Dc& dc, RealFont& f) {
    const auto* s = reinterpret_cast<const char16_t*>(lpszString);
    const auto n = static_cast<size_t>(cchString);
    // Text the DC reads right to left, and right-to-left scripts, measure as they are drawn:
    // shaped, each character taking what its cluster takes of the line.
    const bool rtl = reads_right_to_left((dc.attr.text_align & TA_RTLREADING) != 0, dc.attr.layout, s, n);
    const bool shaped = rtl || needs_shaping(s, n);
    const auto adv = shaped ? character_advances(shape_text(f, s, n, rtl), n) : advances(f, s, n);
    const double sx = std::fabs(mapping_of(dc.attr).sx);
    double total = 0;  // device pixels
    int fit = 0;
    for (int i = 0; i < cchString; ++i) {
      // The total stays unrounded in device pixels and only each reported width is rounded, so
      // errors do not add up. In shaped text a character without an advance of its own, such as
      // one merged into a cluster, gets no extra spacing either.
      total += adv[i] + (shaped && adv[i] == 0 ? 0 : dc.attr.char_extra * sx);
      const LONG logical = round_coord(total / sx);
      if (lpnDx) lpnDx[i] = logical;
      if (nMaxExtent < 0 || logical <= nMaxExtent) fit = i + 1;
    }
    if (lpnFit) *lpnFit = fit;
    lpSize->cx = round_coord(total / sx);
    // The height comes from the font alone, so an empty string has it too.
    lpSize->cy = to_logical_y(dc, f.ascent() + f.descent());
    return true;
  });
}

EXTERN_C BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  return GetTextExtentExPointW(hdc, lpString, c, -1, nullptr, nullptr, psizl);
}

EXTERN_C BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
  if (c < 0 || (c > 0 && !lpString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // One element more than needed, so that the pointer is valid even for an empty string, whose
  // conversion is skipped because MultiByteToWideChar rejects a length of 0.
  std::vector<WCHAR> w(static_cast<size_t>(c) + 1);
  // In a double-byte code page n can be smaller than c, so the measuring goes by n.
  const int n = c ? MultiByteToWideChar(CP_ACP, 0, lpString, c, w.data(), c) : 0;
  return GetTextExtentExPointW(hdc, w.data(), n, -1, nullptr, nullptr, psizl);
}

EXTERN_C BOOL WINAPI GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer) {
  // The upper limit also keeps the loops' casts to char16_t from dropping bits. The buffer must
  // hold iLast - iFirst + 1 values.
  if (!lpBuffer || iLast < iFirst || iLast > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_font(hdc, [&](Dc& dc, RealFont& f) {
    for (UINT c = iFirst; c <= iLast; ++c) {
      lpBuffer[c - iFirst] = to_logical_x(dc, f.advance(f.glyph_index(static_cast<char16_t>(c))));
    }
    return true;
  });
}

EXTERN_C BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, LPABC lpABC) {
  if (!lpABC || wLast < wFirst || wLast > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return with_font(hdc, [&](Dc& dc, RealFont& f) {
    for (UINT c = wFirst; c <= wLast; ++c) {
      // The upright glyph is measured, since A and B widths run along the baseline whatever the
      // escapement.
      const GlyphInfo* g = f.glyph(f.glyph_index(static_cast<char16_t>(c)), false);
      ABC& abc = lpABC[c - wFirst];
      abc = ABC{};
      if (!g) continue;
      abc.abcA = to_logical_x(dc, g->abc_a);
      abc.abcB = static_cast<UINT>(to_logical_x(dc, g->abc_b));
      // What the advance leaves after bearing and image: 10 - 1 - 8 = 1. It is negative when the
      // image reaches past the advance.
      abc.abcC = to_logical_x(dc, g->advance - g->abc_a - g->abc_b);
    }
    return true;
  });
}

EXTERN_C DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm, DWORD cjBuffer,
                                       LPVOID pvBuffer, const MAT2* lpmat2) {
  // GGO_UNHINTED is accepted but changes nothing; the glyph is the one the DC draws.
  const UINT format = fuFormat & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
  if (!lpgm || !lpmat2 || (format != GGO_METRICS && format != GGO_BITMAP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  DWORD result = GDI_ERROR;
  with_font(hdc, [&](Dc&, RealFont& f) {
    // A character is looked up as usual. A glyph index up to 0xFFFF is a word as glyph_word makes
    // them, and a larger one is taken as a handle that already carries its slot bits.
    const UINT index = !(fuFormat & GGO_GLYPH_INDEX) ? f.glyph_index(static_cast<char16_t>(uChar))
                       : uChar <= 0xFFFF    ? f.glyph_of_word(static_cast<WORD>(uChar))
                                            : uChar;
    const GlyphInfo* g = f.glyph(index, true);
    if (!g) return false;
    const auto& img = g->image;
    // An empty glyph such as a space still reports a box of 1 by 1, while its bitmap size below is
    // 0.
    lpgm->gmBlackBoxX = static_cast<UINT>(std::max<LONG>(1, img.size.cx));
    lpgm->gmBlackBoxY = static_cast<UINT>(std::max<LONG>(1, img.size.cy));
    // The image's origin has y down and the reported one y up, so the sign turns back; gmCellIncY
    // is turned likewise.
    lpgm->gmptGlyphOrigin = POINT{img.origin.x, -img.origin.y};
    lpgm->gmCellIncX = static_cast<short>(std::lround(g->adv_x));
    lpgm->gmCellIncY = static_cast<short>(std::lround(-g->adv_y));
    if (format == GGO_METRICS) {
      result = 0;
      return true;
    }
    // GGO_BITMAP: rows aligned on doublewords, top row first.
    const DWORD row_bytes = ((lpgm->gmBlackBoxX + 31) / 32) * 4;
    // A row of 33 pixels takes two doublewords, 8 bytes.
    const DWORD size = img.size.cy > 0 ? row_bytes * static_cast<DWORD>(img.size.cy) : 0;
    if (!pvBuffer || cjBuffer == 0) {
      result = size;
      return true;
    }
    if (cjBuffer < size) return false;
    auto* out = static_cast<BYTE*>(pvBuffer);
    // Clears the padding, because the copy fills only the source's bytes: 5 of the 8 in a row of
    // 33 pixels.
    std::memset(out, 0, size);
    const size_t src_row = (static_cast<size_t>(img.size.cx) + 7) / 8;
    for (LONG r = 0; r < img.size.cy; ++r) std::memcpy(out + r * row_bytes, img.rows.data() + r * src_row, src_row);
    result = size;
    return true;
  });
  return result;
}

EXTERN_C UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  // Remains the answer when the callback does not run.
  UINT old = GDI_ERROR;
  with_dc(hdc, [&](Dc& dc) {
    old = dc.attr.text_align;
    // Bits outside TA_MASK are dropped, so GetTextAlign may return less than was set.
    dc.attr.text_align = align & TA_MASK;
    return true;
  });
  return old;
}

EXTERN_C UINT WINAPI GetTextAlign(HDC hdc) {
  UINT v = GDI_ERROR;
  with_dc(hdc, [&](Dc& dc) {
    v = dc.attr.text_align;
    return true;
  });
  return v;
}

EXTERN_C int WINAPI SetTextCharacterExtra(HDC hdc, int extra) {
  // The failure value is the lowest int, because 0 and small negative numbers are ordinary
  // spacings.
  int old = static_cast<int>(0x80000000);
  with_dc(hdc, [&](Dc& dc) {
    old = dc.attr.char_extra;
    dc.attr.char_extra = extra;
    return true;
  });
  return old;
}

EXTERN_C int WINAPI GetTextCharacterExtra(HDC hdc) {
  int v = static_cast<int>(0x80000000);
  with_dc(hdc, [&](Dc& dc) {
    v = dc.attr.char_extra;
    return true;
  });
  return v;
}

// Goes through a fixed list, filtered by name and character set, and passes each remaining entry
// to the callback until it returns 0. The result is the callback's last answer, or 1 when no entry
// matched.
EXTERN_C int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam,
                                        DWORD dwFlags) {
  (void)dwFlags;
  if (!lpLogfont || !lpProc || !draw_dc(hdc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  struct Family {
    const char16_t* english;
    const char16_t* chinese;  // the family's own name, which a Chinese system gives
    BYTE charset;
    BYTE pitch_family;
  };
  // The families the system offers, once per character set they cover.
  static const Family kFamilies[] = {
      {u"Arial", nullptr, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
      {u"Courier New", nullptr, ANSI_CHARSET, FIXED_PITCH | FF_MODERN},
      {u"Microsoft YaHei", u"\u5FAE\u8F6F\u96C5\u9ED1", ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
      {u"Microsoft YaHei", u"\u5FAE\u8F6F\u96C5\u9ED1", GB2312_CHARSET, VARIABLE_PITCH | FF_SWISS},
      {u"SimSun", u"\u5B8B\u4F53", ANSI_CHARSET, FIXED_PITCH | FF_MODERN},
      {u"SimSun", u"\u5B8B\u4F53", GB2312_CHARSET, FIXED_PITCH | FF_MODERN},
      {u"Tahoma", nullptr, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
      {u"Times New Roman", nullptr, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},
  };
  // Families with a localised name are listed under it when the system's language is theirs, and
  // under the English name otherwise; either name finds the family.
  const bool chinese = PRIMARYLANGID(GetSystemDefaultLangID()) == LANG_CHINESE;
  // An empty name matches each family. upper leaves Chinese characters alone, so the Chinese names
  // can be compared directly.
  const std::u16string want = upper(face_name_of(*lpLogfont));
  int last = 1;
  for (const Family& entry : kFamilies) {
    if (!want.empty() && upper(entry.english) != want && !(entry.chinese && entry.chinese == want)) continue;
    const struct {
      const char16_t* name;
      BYTE charset;
      BYTE pitch_family;
    } fam{chinese && entry.chinese ? entry.chinese : entry.english, entry.charset, entry.pitch_family};
    // DEFAULT_CHARSET lets all character sets through: SimSun is then listed twice, but only once
    // when GB2312_CHARSET is asked for.
    if (lpLogfont->lfCharSet != DEFAULT_CHARSET && lpLogfont->lfCharSet != fam.charset) continue;
    ENUMLOGFONTEXW elf{};
    LOGFONTW& lf = elf.elfLogFont;
    for (size_t i = 0; fam.name[i] && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = fam.name[i];
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = fam.charset;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = fam.pitch_family;
    NEWTEXTMETRICEXW ntm{};
    LOGFONTW probe = lf;
    // An em of 2048 pixels at scale 1 makes the metrics come out in 2048ths of the em, matching
    // ntmSizeEM below. It stays under kMaxEm, so it is not reduced.
    probe.lfHeight = -2048;
    // If the font cannot be realised the family is still listed, with its sizes left at 0.
    if (auto f = RealFont::realize(probe, 1, 1)) {
      TEXTMETRICW tm;
      fill_metrics(nullptr, *f, &tm);
      // NEWTEXTMETRICW begins with the members of TEXTMETRICW, so one copy fills them; the ntm
      // fields follow and are set afterwards.
      std::memcpy(&ntm.ntmTm, &tm, sizeof tm);
      ntm.ntmTm.ntmSizeEM = 2048;
      ntm.ntmTm.ntmCellHeight = static_cast<UINT>(tm.tmHeight);
      ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(tm.tmAveCharWidth);
      lf.lfHeight = tm.tmHeight;
      lf.lfWidth = tm.tmAveCharWidth;
    }
    ntm.ntmTm.ntmFlags = NTM_REGULAR;
    for (size_t i = 0; fam.name[i] && i + 1 < LF_FULLFACESIZE; ++i) elf.elfFullName[i] = fam.name[i];
    const char16_t* style = u"Regular";
    for (size_t i = 0; style[i]; ++i) elf.elfStyle[i] = style[i];
    const char16_t* script = fam.charset == GB2312_CHARSET ? u"CHINESE_GB2312" : u"Western";
    for (size_t i = 0; script[i]; ++i) elf.elfScript[i] = script[i];
    // Both structures are locals of this round of the loop, so the callback has to copy what it
    // wants to keep.
    last = lpProc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm), TRUETYPE_FONTTYPE, lParam);
    if (last == 0) break;
  }
  return last;
}

// GCC says so with __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define RC_FONT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RC_FONT_ASAN 1
#endif
#endif

#if defined(RC_FONT_ASAN)
// fontconfig keeps its configuration and caches for the life of the process, in memory the leak
// checker cannot see being referenced; they are not leaks of this program.
EXTERN_C __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // One suppression a line: the leak checker drops a leak when a frame of its allocation stack
  // matches the text after "leak:", here the library's name.
  return "leak:libfontconfig.so\n";
}
#endif
