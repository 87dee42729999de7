// The engine's text objects for drivers: FONTOBJ with its glyph bitmaps (FONTOBJ_cGetGlyphs with
// FO_GLYPHBITS) and STROBJ with its glyph positions, whole (pgp) or in batches (STROBJ_bEnum).
#include <winplat/gdiengine.h>
#include "objregistry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>

namespace gdi {

// A glyph as handed out: the GLYPHDEF a driver keeps a pointer to and the GLYPHBITS it points at.
struct GlyphEntry {
  GLYPHDEF def{};
  std::unique_ptr<BYTE[]> bits;
};

struct FontImpl {
  FONTOBJ fo{};
  winplat::EngineFont::Source source;
  std::mutex lock;
  // std::map keeps the entries where they are, so a GLYPHDEF pointer stays good.
  std::map<HGLYPH, GlyphEntry> glyphs;
  FontImpl();
  ~FontImpl();
  GLYPHDEF* glyph(HGLYPH hg);
};

struct StringImpl {
  STROBJ so{};
  std::vector<GLYPHPOS> pos;
  std::u16string codes;
  ULONG batch = 0;
  size_t at = 0;
  StringImpl();
  ~StringImpl();
};

namespace {

// Never destroyed: objects may be released while static objects of the process go away.
ObjectRegistry<FONTOBJ, FontImpl>& fonts() {
  static auto* r = new ObjectRegistry<FONTOBJ, FontImpl>;
  return *r;
}
ObjectRegistry<STROBJ, StringImpl>& strings() {
  static auto* r = new ObjectRegistry<STROBJ, StringImpl>;
  return *r;
}

}  // namespace

FontImpl::FontImpl() { fonts().add(&fo, this); }
FontImpl::~FontImpl() { fonts().remove(&fo); }
StringImpl::StringImpl() { strings().add(&so, this); }
StringImpl::~StringImpl() { strings().remove(&so); }

GLYPHDEF* FontImpl::glyph(HGLYPH hg) {
  std::lock_guard<std::mutex> g(lock);
  auto it = glyphs.find(hg);
  if (it != glyphs.end()) return &it->second.def;
  winplat::GlyphImage image;
  if (!source || !source(hg, &image)) image = winplat::GlyphImage{};
  const size_t row_bytes = (static_cast<size_t>(image.size.cx) + 7) / 8;
  const size_t bytes = row_bytes * static_cast<size_t>(image.size.cy);
  if (image.size.cx < 0 || image.size.cy < 0 || image.rows.size() < bytes) return nullptr;
  GlyphEntry e;
  // GLYPHBITS ends in a one-byte array; the rows run on past it.
  e.bits.reset(new (std::nothrow) BYTE[offsetof(GLYPHBITS, aj) + bytes + 1]());
  if (!e.bits) return nullptr;
  auto* gb = reinterpret_cast<GLYPHBITS*>(e.bits.get());
  gb->ptlOrigin = image.origin;
  gb->sizlBitmap = image.size;
  if (bytes) std::memcpy(gb->aj, image.rows.data(), bytes);
  e.def.pgb = gb;
  auto [pos, inserted] = glyphs.emplace(hg, std::move(e));
  (void)inserted;
  return &pos->second.def;
}

}  // namespace gdi

namespace winplat {

EngineFont::EngineFont(ULONG iUniq, Source source, FLONG type) : impl_(std::make_unique<gdi::FontImpl>()) {
  impl_->fo.iUniq = iUniq;
  impl_->fo.flFontType = type;
  impl_->source = std::move(source);
}
EngineFont::~EngineFont() = default;
EngineFont::EngineFont(EngineFont&&) noexcept = default;
EngineFont& EngineFont::operator=(EngineFont&&) noexcept = default;
FONTOBJ* EngineFont::get() const { return &impl_->fo; }
size_t EngineFont::glyphs_made() const {
  std::lock_guard<std::mutex> g(impl_->lock);
  return impl_->glyphs.size();
}

EngineString::EngineString(std::vector<Glyph> glyphs, std::u16string codes, const RECTL& background, FLONG accel,
                           ULONG char_inc, ULONG batch)
    : impl_(std::make_unique<gdi::StringImpl>()) {
  auto& s = *impl_;
  s.pos.reserve(glyphs.size());
  for (const Glyph& g : glyphs) {
    GLYPHPOS p{};
    p.hg = g.hg;
    p.ptl = g.pos;
    s.pos.push_back(p);
  }
  s.codes = std::move(codes);
  s.codes.resize(glyphs.size() + 1, u'\0');  // one code per glyph, then a terminator
  s.batch = batch;
  s.so.cGlyphs = static_cast<ULONG>(glyphs.size());
  s.so.flAccel = accel;
  s.so.ulCharInc = char_inc;
  s.so.rclBkGround = background;
  s.so.pgp = batch == 0 && !s.pos.empty() ? s.pos.data() : nullptr;
  s.so.pwszOrg = reinterpret_cast<LPWSTR>(s.codes.data());
}
EngineString::~EngineString() = default;
EngineString::EngineString(EngineString&&) noexcept = default;
EngineString& EngineString::operator=(EngineString&&) noexcept = default;
STROBJ* EngineString::get() const { return &impl_->so; }

}  // namespace winplat

using namespace gdi;

EXTERN_C void APIENTRY STROBJ_vEnumStart(STROBJ* pstro) {
  if (StringImpl* s = strings().find(pstro)) s->at = 0;
}

// The glyphs of a string, a batch at a time: TRUE while more batches follow.
EXTERN_C BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  StringImpl* s = strings().find(pstro);
  if (!s) {
    if (pc) *pc = pstro && pstro->pgp ? pstro->cGlyphs : 0;
    if (ppgpos) *ppgpos = pstro ? pstro->pgp : nullptr;
    return FALSE;
  }
  const size_t left = s->pos.size() - s->at;
  const size_t n = s->batch == 0 ? left : std::min<size_t>(left, s->batch);
  if (pc) *pc = static_cast<ULONG>(n);
  if (ppgpos) *ppgpos = n ? s->pos.data() + s->at : nullptr;
  s->at += n;
  return s->at < s->pos.size() ? TRUE : FALSE;
}

// FO_GLYPHBITS: each handle's GLYPHDEF (whose pgb is the 1-bit bitmap) into ppvGlyph, one per
// call as drivers ask for them. Other modes are not offered (the driver's DrvGetGlyphMode asks
// for bitmaps). The glyphs given, or 0.
EXTERN_C ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  FontImpl* f = fonts().find(pfo);
  if (!f || iMode != FO_GLYPHBITS || cGlyph == 0 || !phg || !ppvGlyph) return 0;
  GLYPHDEF* def = f->glyph(phg[0]);
  if (!def) return 0;
  *ppvGlyph = def;
  return 1;
}
