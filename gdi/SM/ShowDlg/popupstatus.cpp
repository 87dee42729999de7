/*
 * Turns the status values of one profile section into what a popup shows: title and message
 * pieces, a picture id and the toner texts. ReadPopupKeys collects the values into a PopupKeys,
 * and ChoosePopupStatus looks up the status in the table and then lets a low-toner notice replace
 * the result where the status permits it. The remaining functions work on the keys or on plain
 * arguments to build the animation id, the toner line and the escaped printer name, and to test
 * whether a message fits. No state is kept between calls, so the same keys give the same choice.
 */
#include "popupstatus.h"

#include <privateprofile.h>

#include <initializer_list>
#include <utility>

#include "statuskeys.h"

namespace popup {

namespace keys = statuskeys;

namespace {

// An optional sign and the leading digits; 0 when there are none.
int LeadingNumber(const std::u16string& text, size_t from = 0, size_t to = std::u16string::npos) {
  // Clamping lets npos stand for the end of the text; a start at or beyond the end reads nothing
  // and gives 0.
  if (to > text.size()) to = text.size();
  size_t i = from;
  bool negative = false;
  if (i < to && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Digits stop being added once the value reaches 0x7FFFFFFF, so a long run of digits cannot
  // overflow the 64-bit sum, and the result is then capped to fit an int. "12a" gives 12 and "-5"
  // gives -5.
  long long value = 0;
  for (; i < to && text[i] >= u'0' && text[i] <= u'9'; ++i)
    if (value < 0x7FFFFFFF) value = value * 10 + (text[i] - u'0');
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int>(negative ? -value : value);
}

// The buffer has one place more than chars for the terminator that the profile call writes; the
// returned length leaves it out, so the resize drops it and the unused rest.
std::u16string ReadText(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, DWORD chars, LPCWSTR path) {
  std::u16string buffer(chars + 1, u'\0');
  const DWORD n = GetPrivateProfileStringW(section, key, fallback, buffer.data(), chars + 1, path);
  buffer.resize(n);
  return buffer;
}

// Zero and negative ids become 0, so a computed id cannot wrap to a large unsigned number.
TextPiece Id(int id) {
  TextPiece p;
  p.id = id > 0 ? static_cast<UINT>(id) : 0;
  return p;
}

TextPiece Literal(std::u16string text) {
  TextPiece p;
  p.literal = std::move(text);
  return p;
}

PopupChoice Entry(int title, int message, UINT picture) {
  PopupChoice c;
  c.chosen = true;
  c.title = {Id(title)};
  c.message = {Id(message)};
  c.picture = picture;
  return c;
}

// Nothing leaves a PopupChoice as its own defaults make it, while Default is a real entry that is
// marked as chosen. The table uses the first for values it knows but gives no entry, and mostly
// the second for values it does not know.
PopupChoice Nothing() { return PopupChoice{}; }
PopupChoice Default() { return Entry(7016, 7017, 1242); }

// A message id by display kind: 1, 2, 3, 4 and any other.
int ByDisplay(int dk, int led, int lcd, int pad, int adf, int other) {
  // The arguments follow the kinds in the order 1, 2, 3, 4, other: with status 8 and bit 1 set,
  // kind 3 picks message 5522.
  switch (dk) {
    case 1: return led;
    case 2: return lcd;
    case 3: return pad;
    case 4: return adf;
    default: return other;
  }
}

bool Bit(int value, int bit) { return (value >> bit) & 1; }
bool AnyBit(int value, std::initializer_list<int> bits) {
  for (int b : bits)
    if (Bit(value, b)) return true;
  return false;
}

struct FatalCode {
  WORD code;
  const char16_t* text;
};
// An entry with an empty text still counts as a known code: FatalErrorText reports it as found,
// unlike a code that is not listed, though both return an empty text.
constexpr FatalCode kFatalErrorCodeTable[29] = {
    {0x2001, u"(FE 0142-01)"}, {0x2002, u"(FE 0141-00)"}, {0x2003, u"(FE 0143-00)"}, {0x2004, u"(FE 0144-00)"},
    {0x2005, u"(FE 0120-00)"}, {0x2006, u"(FE 0244-00)"}, {0x2008, u"(FE 0420-00)"}, {0x2009, u"(FE 0421-00)"},
    {0x200A, u"(FE 0904-00)"}, {0x200B, u"(FE 0905-00)"}, {0x200C, u"(FE 0134-00)"}, {0x200D, u"(FE 0906-00)"},
    {0x200E, u"(FE 0404-00)"}, {0x200F, u"(FE 0142-03)"}, {0x2010, u"(FE 0402-00)"}, {0x2011, u"(FE 0403-00)"},
    {0x2012, u"(FE 0902-00)"}, {0x2013, u"(FE 0903-01)"}, {0x2014, u"(FE 0903-02)"}, {0x2015, u"(FE 0903-03)"},
    {0x2016, u"(FE 0903-04)"}, {0x2017, u"(FE 0903-05)"}, {0x2018, u"(FE 0300-00)"}, {0x2019, u"(FE 0280-00)"},
    {0x201A, u"(FE 0281-00)"}, {0x201B, u"(FE 0282-00)"}, {0x2020, u""},             {0x2021, u""},
    {0x2022, u""},
};

// The toner and cartridge rule (status 4).
PopupChoice TonerChoice(const PopupKeys& k) {
  // The cartridge state is looked at only when all four colours report 0; one nonzero colour is
  // enough to leave it out.
  if (k.yellow == 0 && k.magenta == 0 && k.cyan == 0 && k.black == 0) {
    if (k.cartridgeIndex == 0 && k.cartridgeState == 1) return Entry(3017, 2004, 1235);
    if (k.cartridgeIndex == 0 && k.cartridgeState == 3) return Entry(3018, 2000, 1230);
    if (k.cartridgeIndex == 0 && k.cartridgeState == 8) return Entry(3020, 2000, 1230);
    return Default();
  }
  struct Colour {
    int state;
    int low, empty, missing;
    bool black;
  };
  const Colour colours[4] = {{k.yellow, 3008, 3009, 3010, false},
                             {k.magenta, 3014, 3015, 3016, false},
                             {k.cyan, 3005, 3006, 3007, false},
                             {k.black, 3011, 3012, 3013, true}};
  PieceList message;
  bool attention = false, blackLine = false;
  for (const Colour& c : colours) {
    // Only the low four bits pick the line: 1 is low, 2 empty, 4 and 5 missing. 6 and 7 also mean
    // missing, but not for black. Other values add no line.
    const int s = c.state & 0xF;
    int line = 0;
    if (s == 1) line = c.low;
    else if (s == 2) line = c.empty;
    else if (s == 4) line = c.missing;
    else if (s == 5 || (!c.black && (s == 6 || s == 7))) {
      line = c.missing;
      if (!c.black) attention = true;
    }
    if (!line) continue;
    if (c.black) blackLine = true;
    if (!message.empty()) message.push_back(Literal(u"\n"));
    message.push_back(Id(line));
  }
  // Reached without a line when the nonzero states have no meaning here, for example a 3, or a 6
  // for black alone.
  if (message.empty()) return Default();
  message.push_back(Literal(u"\n"));
  // Piece 7010 is added only when a colour other than black asked for it and black has no line of
  // its own. Yellow 5 with the rest 0 gives 3010, 7010 and 2003 on three lines; with black 1 as
  // well it gives 3010, 3011 and 2003.
  if (attention && !blackLine) {
    message.push_back(Id(7010));
    message.push_back(Literal(u"\n"));
  }
  message.push_back(Id(2003));
  PopupChoice c;
  c.chosen = true;
  c.title = {Id(1823)};
  c.message = std::move(message);
  // The picture: one for all the colours that report the same state, else the general one.
  int same = 0;
  // Colours at 0 are left out of the comparison, so yellow 5 with the rest 0 counts as equal and
  // gives picture 1224, while yellow 1 with black 2 gives 1242.
  bool allEqual = true;
  for (int v : {k.yellow, k.magenta, k.cyan, k.black}) {
    if (v == 0) continue;
    if (same == 0) same = v;
    else if (v != same) allEqual = false;
  }
  if (!allEqual) c.picture = 1242;
  else if (same == 1) c.picture = 1216;
  else if (same == 2) c.picture = 1223;
  else if (same == 5) c.picture = 1224;
  return c;
}

// The value code is read as a set of bits under statuses 2, 8, 32, 64 and 128, and as a plain
// number under 16, 240 and 256. Where it is bits, the first test that matches wins, so the order
// of the tests is the order of priority.
PopupChoice TableChoice(const PopupKeys& k) {
  const int v = k.valueCode;
  const int dk = k.display;
  switch (k.status) {
    case 1: {
      PopupChoice c = Entry(1027, 2480, 1207);
      c.title.push_back(Literal(FatalErrorText(k.fatalError)));
      return c;
    }
    case 2:
      if (Bit(v, 15)) return Entry(1051, 1052, 1208);
      if (Bit(v, 14)) return Entry(1053, 1054, 1201);
      if (Bit(v, 13)) return Entry(1096, 1097, 1208);
      if (AnyBit(v, {0, 1, 2, 3, 5, 6, 7, 9})) return Nothing();
      return Default();
    case 4: return TonerChoice(k);
    case 8:
      if (Bit(v, 0)) return Entry(4000, ByDisplay(dk, 5526, 5526, 5526, 5556, 2103), 1200);
      if (Bit(v, 7)) return Entry(4001, 2105, 1214);
      // Bits 4 to 6 suppress the entry even when one of bits 1 to 3 is set too, because they are
      // tested first; bits 0 and 7 still win over them.
      if (AnyBit(v, {4, 5, 6})) return Nothing();
      if (Bit(v, 1)) return Entry(2065, ByDisplay(dk, 2066, 5502, 5522, 5552, 2066), 1200);
      if (Bit(v, 2)) return Entry(2096, ByDisplay(dk, 2097, 5503, 5523, 5553, 2097), 1200);
      if (Bit(v, 3)) return Entry(2098, ByDisplay(dk, 2099, 5504, 5524, 5554, 2099), 1200);
      return Default();
    case 16:
      switch (v) {
        case 1: return Entry(7008, ByDisplay(dk, 1415, 5513, 5533, 5563, 1415), 1210);
        case 2: return Entry(1322, 1414, 1240);
        case 3: return Entry(1325, 1417, 1205);
        case 4: return Entry(1370, 1421, 1213);
        case 5: return Entry(1327, 1419, 1206);
        case 6: return Entry(7002, 7003, 1207);
        case 7: return Entry(7011, 7012, 1210);
        case 8: return Entry(7013, 7014, 1240);
        case 10: return Entry(1324, 1416, 0);
        case 12: return Entry(1326, 1418, 1206);
        case 20: case 21: case 22: case 23: return Nothing();
        default: return Default();
      }
    case 32:
      if (Bit(v, 0)) return Entry(1333, 1405, 1229);
      if (Bit(v, 7)) return Entry(1334, 1406, 1236);
      if (AnyBit(v, {5, 6})) return Nothing();
      if (Bit(v, 1)) return Entry(1329, 1401, 1229);
      if (Bit(v, 2)) return Entry(1330, 1402, 1229);
      if (Bit(v, 3)) return Entry(1331, 1403, 1229);
      return Default();
    case 64:
      for (int b = 0; b < 4; ++b)
        if (Bit(v, b)) {
          // Bit b selects title 1335 + b, followed by piece 1348; bit 2 gives 1337 and 1348.
          PopupChoice c = Entry(1335 + b, 1550, 1237);
          c.title.push_back(Id(1348));
          return c;
        }
      return Default();
    case 126:
      OutputDebugStringW(u"--------------------------PRINT_STATUS_POWEROFF-------------\n");
      return Entry(1025, 1026, 1218);
    case 128:
      if (Bit(v, 0)) return Entry(2106, 2107, 1222);
      if (Bit(v, 1)) return Entry(2108, ByDisplay(dk, 2109, 5516, 5536, 7015, 2109), 1245);
      if (Bit(v, 2)) return Entry(2110, ByDisplay(dk, 2111, 5517, 5536, 7015, 2111), 1246);
      if (AnyBit(v, {3, 4, 5})) return Nothing();
      if (Bit(v, 6)) return Entry(7018, dk == 1 ? 7022 : 7019, 1247);
      // Unlike the other statuses read as bits, this one ends without an entry instead of with the
      // default one.
      return Nothing();
    case 240:
      switch (v) {
        case 128: return Entry(1049, 1050, 1211);
        case 129:
          OutputDebugStringW(u"--------------------------PRINT_STATUS_PAUSE-------------\n");
          return Entry(1039, 1040, 1217);
        case 130: return Entry(1043, 1044, 1225);
        case 131: return Entry(1045, 1046, 1220);
        case 132: return Entry(1047, 1048, 1221);
        case 133: return Entry(1041, 1042, 1219);
        case 134: return Entry(1029, 1030, 1212);
        case 136: return Entry(1007, 1015, 1211);
        case 144: return Entry(2209, 2229, 1211);
        case 145: return Entry(2209, 2252, 1211);
        case 146: return Entry(2209, 2253, 1211);
        case 147: return Entry(7020, 7021, 1211);
        default: return Default();
      }
    case 256:
      if (v == 1) return Entry(20020, 2221, 1207);
      if (v == 2) return Entry(20000, 2221, 1207);
      // Titles and messages run in step with the value: 5 gives 20003 and 2224. The second run
      // starts its messages at 2230, so 12 gives 20010 and 2232; id 2229 belongs to status 240.
      if (v >= 3 && v <= 9) return Entry(20001 + (v - 3), 2222 + (v - 3), 1207);
      if (v >= 10 && v <= 21) return Entry(20008 + (v - 10), 2230 + (v - 10), 1207);
      return Default();
    default: return Default();
  }
}

// Statuses in the list keep their own entry whatever the toner value says. Status 240 is decided
// by its value code, and a status not named here, such as 128, lets the notice through.
bool OverlayApplies(const PopupKeys& k) {
  if (k.tonerLow == 0) return false;
  for (int s : {1, 2, 4, 8, 16, 32, 64, 126, 256})
    if (k.status == s) return false;
  if (k.status == 240)
    for (int v : {129, 130, 134, 144, 145, 147})
      if (k.valueCode == v) return false;
  return true;
}

}  // namespace

void ParseCartridge(const std::u16string& text, int* index, int* state) {
  // "2-3" gives index 2 and state 3. A text without a dash is a state alone with index 0, and one
  // that starts with a dash gives 0 for both.
  const size_t dash = text.find(u'-');
  if (dash == std::u16string::npos) {
    *index = 0;
    *state = LeadingNumber(text);
  } else if (dash == 0) {
    *index = 0;
    *state = 0;
  } else {
    *index = LeadingNumber(text, 0, dash);
    *state = LeadingNumber(text, dash + 1);
  }
}

void ParseTonerStatus(const std::u16string& text, int (&states)[4]) {
  size_t from = 0;
  for (int i = 0; i < 4; ++i) {
    states[i] = 0;
    // After the last field the start lies one past the end, so the fields that are absent stay 0:
    // "1-0-2" gives 1, 0, 2, 0. An empty field between two dashes is 0 as well.
    if (from > text.size()) continue;
    size_t dash = text.find(u'-', from);
    if (dash == std::u16string::npos) dash = text.size();
    states[i] = LeadingNumber(text, from, dash);
    from = dash + 1;
  }
}

// The names are matched anywhere in the model text, with case respected.
bool IsSecondPictureModel(const std::u16string& model) {
  for (const char16_t* name : {u"RC8840DN", u"RC8840ADN", u"RP8840DN"})
    if (model.find(name) != std::u16string::npos) return true;
  return false;
}

// Keys that are absent read as 0, and the fallback texts parse to zeros too, so an empty section
// still gives a complete set of keys.
PopupKeys ReadPopupKeys(LPCWSTR section, LPCWSTR path) {
  PopupKeys k;
  auto number = [&](LPCWSTR key) { return static_cast<int>(GetPrivateProfileIntW(section, key, 0, path)); };
  k.status = number(keys::kStatus);
  k.valueCode = number(keys::kValueCode);
  k.tonerLow = number(keys::kTonerLow);
  k.display = number(keys::kDisplay);
  k.fatalError = number(keys::kFatalError);
  ParseCartridge(ReadText(section, keys::kCartridge, u"0-0", 259, path), &k.cartridgeIndex, &k.cartridgeState);
  int toner[4];
  ParseTonerStatus(ReadText(section, keys::kTonerStatus, u"0-0-0-0", 259, path), toner);
  k.yellow = toner[0];
  k.magenta = toner[1];
  k.cyan = toner[2];
  k.black = toner[3];
  k.secondPictureSet = IsSecondPictureModel(ReadText(section, keys::kModel, u"0", 259, path));
  // The remains are stored in the order cyan, magenta, yellow, black, whereas the toner states
  // above come as yellow, magenta, cyan, black. An index valid for one order must not be used for
  // the other.
  static const LPCWSTR kRemains[4] = {keys::kCTonerRemain, keys::kMTonerRemain, keys::kYTonerRemain,
                                      keys::kKTonerRemain};
  for (int i = 0; i < 4; ++i) k.remain[i] = ReadText(section, kRemains[i], u"", 63, path);
  return k;
}

const char16_t* FatalErrorText(int fatalError, bool* found) {
  // Only the low 16 bits are compared, so 0x12001 finds the entry of 0x2001.
  const WORD code = static_cast<WORD>(fatalError & 0xFFFF);
  for (const FatalCode& e : kFatalErrorCodeTable)
    if (e.code == code) {
      if (found) *found = true;
      return e.text;
    }
  if (found) *found = false;
  return u"";
}

PopupChoice ChoosePopupStatus(const PopupKeys& k) {
  PopupChoice c = TableChoice(k);
  if (!OverlayApplies(k)) return c;
  const int low = k.tonerLow;
  // The notice replaces title, message and picture as a whole, and it also turns a result of
  // Nothing into a chosen one.
  c.chosen = true;
  // Up to 31 each value has its own title, 5 giving 3104. Above that only bits 5 to 7 count, so 40
  // gives 3132, the same as 32.
  c.title = {Id(low <= 31 ? 3099 + low : 3100 + (low & 0xE0))};
  int message, picture;
  if (low >= 32 && low <= 752 && low != 512) {
    message = 1060, picture = 1224;
  } else {
    // What remains is 1 to 31, 512 and values outside the range above. The low byte decides: 20
    // gives message 1062, 16 gives 1061, and 512, whose low byte is 0, gives 1060 with picture
    // 1231.
    const int l = low & 0xFF;
    if (l > 16) message = 1062, picture = 1244;
    else if (l < 16) message = 1060, picture = 1231;
    else message = 1061, picture = 1243;
  }
  c.message = {Id(message)};
  c.picture = static_cast<UINT>(picture);
  return c;
}

UINT AnimationId(UINT base, bool secondPictureSet, int displayKind) {
  // The two offsets add up: base 1200 with the second picture set and display kind 3 gives 1200 +
  // 48 + 300 = 1548.
  UINT id = base + (secondPictureSet ? 48 : 0);
  if (displayKind == 2) id += 100;
  else if (displayKind == 4) id += 200;
  else if (displayKind == 3) id += 300;
  return id;
}

void TonerTexts(const PopupKeys& k, bool turkish, const std::u16string& unknown, std::u16string (&out)[4]) {
  for (int i = 0; i < 4; ++i) out[i] = turkish ? u"%" + k.remain[i] : k.remain[i] + u"%";
  // An empty black remain leaves the bare percent sign in either spelling, and that alone makes
  // all four texts unknown. An empty remain of another colour does not.
  if (out[3] == u"%")
    for (std::u16string& t : out) t = unknown;
  for (std::u16string& t : out)
    if (t.size() > 63) t.resize(63);
}

// Names and texts are paired by index, so the names must come in the order of the remains: cyan,
// magenta, yellow, black.
std::u16string TonerLine(const PopupKeys& k, const std::u16string (&texts)[4], const std::u16string (&names)[4],
                         const std::u16string& unknown) {
  std::u16string line;
  // For these statuses the line is the unknown text alone, without colour names.
  if (k.status == 126 || (k.status == 240 && (k.valueCode == 128 || k.valueCode == 129))) {
    line = unknown;
  } else {
    for (int i = 0; i < 4; ++i) {
      if (i) line += u"  ";
      line += names[i] + u":" + texts[i];
    }
  }
  if (line.size() > 259) line.resize(259);
  return line;
}

// A backslash separates the namespace prefix in Windows kernel object names, so those of a printer
// path have to go. Escaping the percent sign too keeps different printers apart: a name holding a
// literal "%5C" becomes "%255C" and cannot match one that held a backslash.
std::u16string PopupMutexName(const std::u16string& printer) {
  std::u16string name;
  for (char16_t c : printer) {
    if (c == u'%') name += u"%25";
    else if (c == u'\\') name += u"%5C";
    else name += c;
  }
  return name;
}

bool MessageOverflows(const std::u16string& message, int clientWidth, int clientHeight, int lineHeight,
                      const std::function<int(const std::u16string&)>& lineWidth) {
  // An area without width or height holds nothing, and returning here also protects the division
  // by the width below.
  if (clientWidth <= 0 || clientHeight <= 0) return true;
  long long lines = 0;
  size_t from = 0;
  for (;;) {
    const size_t end = message.find(u'\n', from);
    const std::u16string line = message.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from);
    const int width = lineWidth(line);
    // Wrapping is estimated from the measured width: 250 in a client width of 100 counts as 1 + 2
    // = 3 lines. An empty line counts as one, so a trailing line break adds to the height.
    lines += 1 + (width > clientWidth ? width / clientWidth : 0);
    if (end == std::u16string::npos) break;
    from = end + 1;
  }
  return lines * lineHeight > clientHeight;
}

}  // namespace popup
