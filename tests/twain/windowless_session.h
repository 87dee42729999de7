// A scan without a window through the source as installed: a staged machine with a model's keys,
// an application's session, and what it reads of the area and the image it gets.
#pragma once

#include "pictures.h"
#include "twain_session.h"

#include <winplat/testuser.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace twaintest {

using ModelKeys = std::vector<std::pair<const char16_t*, const char16_t*>>;  // [TWAIN] keys of the model file
constexpr const char16_t* kModelName = u"VL7700";

inline std::u16string Key(const char16_t* key) {
  std::u16string k = key;
  if (const size_t at = k.find(u"%s"); at != std::u16string::npos) k.replace(at, 2, kModelName);
  return k;
}

// A small page for the feeder, at 75 dpi.
inline void StageFeederPage() {
  CreateDirectoryW(u"C:\\stack", nullptr);
  twaintest::WriteMachineFile(u"C:\\stack\\side1.png",
                              twaintest::PictureFile(true, 150, 150, 1, std::vector<BYTE>(150 * 150, 200)));
  simscanner::StageFeeder(u"C:\\stack", 75);
}

// The frame ICAP_FRAMES answers (MSG_GETCURRENT, or msg), in the units in force: left, top, right,
// bottom; empty when none came.
inline std::vector<float> CurrentFrame(App& app, TW_UINT16 msg = MSG_GETCURRENT) {
  TW_CAPABILITY cap = {ICAP_FRAMES, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
  EXPECT_EQ(app.Ds(DAT_CAPABILITY, msg, &cap), TWRC_SUCCESS);
  HGLOBAL h = TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer));
  std::vector<float> f;
  if (!h) return f;
  const BYTE* one = static_cast<const BYTE*>(GlobalLock(h));
  const TW_FRAME frame = TwLoad<TW_FRAME>(one + offsetof(TW_ONEVALUE, Item));
  for (const TW_FIX32& e : {frame.Left, frame.Top, frame.Right, frame.Bottom})
    f.push_back(static_cast<float>(e.Whole + e.Frac / 65536.0));
  GlobalUnlock(h);
  GlobalFree(h);
  return f;
}

// A fresh machine with the source as installed, the model's keys and a page in the feeder, where
// any box the source shows fails the case instead of waiting for a person, and an application
// that opened the source and asked for grey pages of dpi.
struct InstalledSession {
  InstalledSession(const ModelKeys& model, int dpi) {
    StageFeederPage();
    for (const auto& [key, value] : model) twaintest::StagedSource::SetModelKey(Key(key).c_str(), value);
    opened = app.OpenManager() == TWRC_SUCCESS && app.OpenSource() == TWRC_SUCCESS;
    using twaintest::SetFix;
    EXPECT_EQ(twaintest::SetOne16(app, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY).first, TWRC_SUCCESS);
    EXPECT_EQ(SetFix(app, ICAP_XRESOLUTION, static_cast<float>(dpi)).first, TWRC_SUCCESS);
    EXPECT_EQ(SetFix(app, ICAP_YRESOLUTION, static_cast<float>(dpi)).first, TWRC_SUCCESS);
  }
  twaintest::StagedSource staged{twaintest::Source::kInstalled};
  winplat::testuser::ScriptRun nobody{winplat::testuser::Script{}, 2000};
  App app;
  bool opened = false;
};

inline TW_UINT16 CurrentSize(App& app) {
  TW_CAPABILITY cap = {ICAP_SUPPORTEDSIZES, static_cast<TW_UINT16>(TWON_DONTCARE32), nullptr};
  EXPECT_EQ(app.Ds(DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
  HGLOBAL h = TwLoad<HGLOBAL>(reinterpret_cast<const BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer));
  if (!h) return 0xFFFF;
  const TW_UINT16 size = TwLoad<TW_UINT16>(static_cast<const BYTE*>(GlobalLock(h)) + offsetof(TW_ONEVALUE, Item));
  GlobalUnlock(h);
  GlobalFree(h);
  return size;
}

// The width and length of the bitmap a native transfer hands over.
inline std::pair<int, int> NativeImageSize(App& app) {
  TW_HANDLE h = nullptr;
  EXPECT_EQ(app.Ds(DAT_IMAGENATIVEXFER, MSG_GET, &h, DG_IMAGE), TWRC_XFERDONE);
  if (!h) return {-1, -1};
  BITMAPINFOHEADER header = {};
  std::memcpy(&header, GlobalLock(static_cast<HGLOBAL>(h)), sizeof header);
  GlobalUnlock(static_cast<HGLOBAL>(h));
  GlobalFree(static_cast<HGLOBAL>(h));
  return {header.biWidth, std::abs(header.biHeight)};
}

}  // namespace twaintest
