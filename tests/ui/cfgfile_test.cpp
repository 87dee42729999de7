// The settings container engine: the default file, round trips, damaged files, and saves that
// are interrupted at every write.
#include <windows.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "cfgrepair.h"
#include "crash_points.h"
#include "pattern_bytes.h"
#include "settings_lines.h"

namespace {

using namespace std::string_literals;

const char16_t kPath[] = u"C:\\cfg\\settings.dat";

class CfgFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectoryW(u"C:\\cfg", nullptr)); }
  std::string HostPath() const { return root_.host("cfg/settings.dat"); }
  std::string ReadBytes() const {
    std::ifstream in(HostPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteBytes(const std::string& bytes) const {
    std::ofstream out(HostPath(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Files in the folder other than the settings file (left-over temporary files).
  int StrayFiles() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_.host("cfg")))
      if (e.path().filename() != "settings.dat") ++n;
    return n;
  }

  winplat::FreshRoot root_;
  CfgFileHlper h_;
};

const std::string kDefaultFile =
    "<object:cfgobj,type:null,len:0,childobjs:1>\n"
    "<object:version,type:string,len:6,childobjs:0>1.001\0"
    "<endobj>\n"
    "<endobj>\n"s;

// Compares two trees node by node.
void ExpectSameTree(const CfgObject* a, const CfgObject* b, const std::string& where = "root") {
  ASSERT_TRUE(a && b) << where;
  EXPECT_STREQ(a->name, b->name) << where;
  EXPECT_STREQ(a->type, b->type) << where;
  EXPECT_EQ(a->len, b->len) << where;
  if (a->len > 0 && b->len == a->len) {
    EXPECT_EQ(memcmp(a->data, b->data, static_cast<size_t>(a->len)), 0) << where;
  }
  ASSERT_EQ(a->children.size(), b->children.size()) << where;
  EXPECT_EQ(b->childcount, static_cast<int32_t>(b->children.size())) << where;
  for (size_t i = 0; i < a->children.size(); ++i)
    ExpectSameTree(a->children[i], b->children[i], where + "/" + a->children[i]->name);
}

}  // namespace

TEST_F(CfgFileTest, MissingFileBecomesTheDefaultFileByteForByte) {
  ASSERT_EQ(kDefaultFile.size(), 114u);
  CfgFile* f = h_.CfgFile_Open(kPath);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadBytes(), kDefaultFile);
  CfgObject* version = h_.CfgFile_FindChild(f->root, u"version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->len, 6);
  EXPECT_STREQ(reinterpret_cast<const char*>(version->data), "1.001");
  h_.CfgFile_Close(f);
  EXPECT_EQ(StrayFiles(), 0);
}

TEST_F(CfgFileTest, ScanSourceDialectWritesItsOwnVersionAndEndsNamesAtTheFirstComma) {
  const CfgDialect scan = {true, "2.3.0"};
  ASSERT_TRUE(h_.CfgFile_CreateDefault(kPath, scan));
  EXPECT_EQ(ReadBytes(),
            "<object:cfgobj,type:null,len:0,childobjs:1>\n<object:version,type:string,len:6,childobjs:0>2.3.0\0"
            "<endobj>\n<endobj>\n"s);
  CfgObject* node = h_.CfgFile_ParseObject("object:a,b,type:null,len:0,childobjs:0,", scan);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->name, "a");
  CfgFileHlper::FreeObject(node);
  node = h_.CfgFile_ParseObject("object:a,b,type:null,len:0,childobjs:0,");
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->name, "a,b");
  EXPECT_STREQ(node->type, "null");
  CfgFileHlper::FreeObject(node);
  // A file the scan source's earlier releases wrote with such a name is sound: the record reads
  // back under the name up to the comma.
  WriteBytes("<object:cfgobj,type:null,len:0,childobjs:1>\n<object:A,B,type:binary,len:1,childobjs:0>x<endobj>\n<endobj>\n");
  CfgFile* f = h_.CfgFile_Open(kPath, scan);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->partial);
  ASSERT_EQ(f->root->children.size(), 1u);
  EXPECT_STREQ(f->root->children[0]->name, "A");
  EXPECT_EQ(f->root->children[0]->data[0], 'x');
  h_.CfgFile_Close(f);
}

TEST_F(CfgFileTest, TreesRoundTrip) {
  CfgFile* f = h_.CfgFile_Open(kPath);
  ASSERT_NE(f, nullptr);
  const std::string tricky = "<object:x,type:binary,len:3,childobjs:0>\n<endobj>\n>>\0<"s;
  CfgObject* params = h_.CfgFile_AddChild(f->root, u"UIParam", "null", nullptr, 0);
  CfgObject* box = h_.CfgFile_AddChild(params, u"savesetting", "null", nullptr, 0);
  ASSERT_NE(h_.CfgFile_AddChild(box, u"payload <x>", "binary", tricky.data(), int32_t(tricky.size())), nullptr);
  ASSERT_NE(h_.CfgFile_AddChild(box, u"a>b, c", "binary", "\n\n", 2), nullptr);
  ASSERT_NE(h_.CfgFile_AddChild(box, u"\u4E2D\u6587", "string", "zh", 3), nullptr);
  ASSERT_NE(h_.CfgFile_AddChild(params, u"empty", "null", nullptr, 0), nullptr);
  CfgObject* deep = h_.CfgFile_AddChild(params, u"deep", "null", nullptr, 0);
  for (int i = 0; i < 3; ++i) deep = h_.CfgFile_AddChild(deep, u"level", "null", nullptr, 0);
  std::string big(70000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_NE(h_.CfgFile_AddChild(deep, u"big", "binary", big.data(), int32_t(big.size())), nullptr);
  ASSERT_TRUE(h_.CfgFile_Save(f));
  EXPECT_NE(ReadBytes().find("<object:empty,type:null,len:0,childobjs:0>\n<endobj>\n"), std::string::npos);

  CfgFile* g = h_.CfgFile_Open(kPath);
  ASSERT_NE(g, nullptr);
  ExpectSameTree(f->root, g->root);
  h_.CfgFile_Close(g);
  h_.CfgFile_Close(f);
  EXPECT_EQ(StrayFiles(), 0);
}

// A name is written as it is into its header: names that would not read back as themselves are
// refused, every other name (commas and ">" included, as files already hold them) reads back.
TEST_F(CfgFileTest, NamesTheFormatCannotHoldAreRefused) {
  const CfgDialect scan = {true, "2.3.0"};
  const struct {
    const char16_t* name;
    bool ui, scan;  // held by the dialect
  } cases[] = {
      {u"Memo,type:A4", false, false},
      {u"A4,typeX", false, false},
      {u",type", false, false},
      {u"endobj>", false, false},  // both dialects end a header at such a ">"
      {u"x endobj y > z", false, false},
      {u"childobjs>", false, false},
      {u"Memo, A4", true, false},
      {u"a>b, c", true, false},
      {u">endobj", true, true},
      {u"endobj", true, true},
      {u"type:len:childobjs", true, true},
      {u"<object:x>", true, true},
      {u"a,", true, false},
  };
  for (const CfgDialect* dialect : {&kCfgUiDialect, &scan}) {
    const bool isUi = dialect == &kCfgUiDialect;
    ASSERT_TRUE(h_.CfgFile_CreateDefault(kPath, *dialect));
    CfgFile* f = h_.CfgFile_Open(kPath, *dialect);
    ASSERT_NE(f, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) + (isUi ? " ui" : " scan"));
      const bool held = isUi ? c.ui : c.scan;
      EXPECT_EQ(CfgFileHlper::CfgFile_NameFits(c.name, *dialect), held);
      EXPECT_EQ(h_.CfgFile_AddChild(f->root, c.name, "binary", "<>", 2, *dialect) != nullptr, held);
    }
    ASSERT_NE(h_.CfgFile_AddChild(f->root, u"last", "binary", "L", 1, *dialect), nullptr);
    ASSERT_TRUE(h_.CfgFile_Save(f));
    h_.CfgFile_Close(f);
    f = h_.CfgFile_Open(kPath, *dialect);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->partial);
    for (const auto& c : cases)
      if (isUi ? c.ui : c.scan) {
        const CfgObject* rec = h_.CfgFile_FindChild(f->root, c.name);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->len, 2);
      }
    EXPECT_NE(h_.CfgFile_FindChild(f->root, u"last"), nullptr);
    h_.CfgFile_Close(f);
    ASSERT_TRUE(DeleteFileW(kPath));
  }
}

TEST_F(CfgFileTest, SaveRecomputesChildCountsAndDropsPayloadsOfContainers) {
  WriteBytes(
      "<object:cfgobj,type:null,len:0,childobjs:999>\n"
      "<object:version,type:string,len:6,childobjs:-4>1.001\0<endobj>\n"
      "<object:box,type:null,len:0,childobjs:0>\n<object:a,type:binary,len:1,childobjs:0>A<endobj>\n<endobj>\n"
      "<endobj>\n"s);
  CfgFile* f = h_.CfgFile_Open(kPath);
  ASSERT_NE(f, nullptr);
  // The nesting of the closing lines decides the tree; a count that says otherwise is damage of
  // its header alone, and the count becomes the children's.
  EXPECT_TRUE(f->partial);
  EXPECT_EQ(f->root->childcount, 2);
  ASSERT_EQ(f->root->children.size(), 2u);
  f->partial = false;  // as a repair has it, once the damaged file is kept aside
  EXPECT_EQ(f->root->children[1]->children.size(), 1u);
  CfgObject* version = h_.CfgFile_FindChild(f->root, u"version");
  ASSERT_NE(h_.CfgFile_AddChild(version, u"child", "null", nullptr, 0), nullptr);
  ASSERT_TRUE(h_.CfgFile_Save(f));
  h_.CfgFile_Close(f);
  const std::string bytes = ReadBytes();
  EXPECT_NE(bytes.find("<object:cfgobj,type:null,len:0,childobjs:2>\n"), std::string::npos);
  EXPECT_NE(bytes.find("<object:box,type:null,len:0,childobjs:1>\n"), std::string::npos);
  // "version" now has a child: its payload has no place in the format and is dropped, and the
  // file says so, so that reading it back gives the same tree.
  EXPECT_NE(bytes.find("<object:version,type:string,len:0,childobjs:1>\n"), std::string::npos);
  f = h_.CfgFile_Open(kPath);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->root->children.size(), 2u);
  EXPECT_EQ(f->root->children[0]->children.size(), 1u);
  EXPECT_EQ(f->root->children[1]->children.size(), 1u);
  h_.CfgFile_Close(f);
}

TEST_F(CfgFileTest, DamagedFilesAreRefusedWithoutReadingPastTheirEnd) {
  const std::string head = "<object:cfgobj,type:null,len:0,childobjs:2>\n";
  const std::string version = "<object:version,type:string,len:6,childobjs:0>1.001\0<endobj>\n"s;
  const struct {
    const char* what;
    std::string bytes;
    bool hasRoot;
    size_t children;  // of the root, as read
    bool hasVersion;
    bool partial = true;  // read only in part, never to be saved over
  } cases[] = {
      {"length past the end", head + version + "<object:rec,type:binary,len:500,childobjs:0>abc", true, 1, true},
      {"huge length", head + version + "<object:rec,type:binary,len:2147483647,childobjs:0>abc", true, 1, true},
      {"length beyond 32 bits", head + version + "<object:rec,type:binary,len:99999999999999,childobjs:0>ab", true, 1,
       true},
      {"length past the end of the version", head + "<object:version,type:string,len:7,childobjs:0>1.001\0"s, true, 0,
       false},
      {"negative length", head + version + "<object:rec,type:binary,len:-5,childobjs:0>\n<endobj>\n<endobj>\n", true, 2,
       true, false},
      // Not the writer's shape, but read as the format reads it (keys not compared, numbers up to
      // their first other character), and its payload ends at its closing line: its record is read,
      // and the file is damaged all the same (a repair keeps it aside before writing it anew).
      {"a header of another shape that reads", head + version + "<object:rec,type:binary,lXn:01,childobjs:0x>A<endobj>\n<endobj>\n",
       true, 2, true},
      // The first line's container is known by its place, and its children are read.
      {"header not an object", "<objxct:cfgobj,type:null,len:0,childobjs:1>\n" + version, true, 1, true},
      {"header without its values", head + version + "<object:rec,type,childobjs>\n<endobj>\n", true, 1, true},
      {"header longer than its buffer", head + version + "<object:" + std::string(400, 'n') + ",type:null,len:0,childobjs:0>",
       true, 1, true},
      {"name over 128 bytes", head + version + "<object:" + std::string(129, 'n') + ",type:null,len:0,childobjs:0>\n",
       true, 1, true},
      // Its name still shows: a container, whose type is cut to what a node holds.
      {"type over 128 bytes", head + version + "<object:n,type:" + std::string(129, 't') + ",len:0,childobjs:0>\n",
       true, 2, true},
      {"missing version", "<object:cfgobj,type:null,len:0,childobjs:1>\n<object:UIParam,type:null,len:0,childobjs:0>\n<endobj>\n<endobj>\n",
       true, 1, false, false},
      // The writer always writes the root.
      {"empty file", "", false, 0, false},
      {"stray text only", "hello > world\n", false, 0, false},
      {"object after the root's end", head + version + "<endobj>\n<object:late,type:null,len:0,childobjs:0>\n<endobj>\n",
       true, 2, true, false},
      {"file ends inside a header", head + version + "<object:rec,type:bin", true, 1, true},
      {"file ends before the closing lines", head + version + "<object:box,type:null,len:0,childobjs:0>\n", true, 2, true},
      {"closing line with nothing open", head + version + "<endobj>\n<endobj>\n", true, 1, true},
      // One damaged byte: the "<" of a record's header. Its closing line then closes the
      // container, and the root's is one too many.
      {"record header without its <",
       head + version + "<object:box,type:null,len:0,childobjs:2>\n<object:a,type:binary,len:1,childobjs:0>A<endobj>\n" +
           "Xobject:b,type:binary,len:1,childobjs:0>B<endobj>\n<endobj>\n<endobj>\n",
       true, 2, true},
      // The header of a name that holds ",type", as earlier versions wrote it: the reader takes
      // its type and length from the name and reads the payload as headers.
      {"name holding ,type", head + version + "<object:Memo,type:A4,type:binary,len:6,childobjs:0>x<y>z\0" +
           "<endobj>\n<object:later,type:binary,len:1,childobjs:0>L<endobj>\n<endobj>\n",
       true, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(c.bytes);
    CfgFile* f = h_.CfgFile_Open(kPath);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->root != nullptr, c.hasRoot);
    if (f->root) {
      EXPECT_EQ(f->root->children.size(), c.children);
    }
    EXPECT_EQ(h_.CfgFile_FindChild(f->root, u"version") != nullptr, c.hasVersion);
    EXPECT_EQ(f->partial, c.partial);
    // What was read is never written over what was not.
    EXPECT_EQ(h_.CfgFile_Save(f), !c.partial);
    if (c.partial) {
      EXPECT_EQ(ReadBytes(), c.bytes);
    }
    h_.CfgFile_Close(f);
  }
}

// The walks over a tree recurse once per level: a file nested deeper than the reader accepts is
// damaged, read no further than that depth.
TEST_F(CfgFileTest, NestingDeeperThanTheLimitIsDamaged) {
  const auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<object:n,type:null,len:0,childobjs:" + std::to_string(i + 1 < levels) + ">\n";
    for (int i = 0; i < levels; ++i) s += "<endobj>\n";
    return s;
  };
  const auto depth = [](const CfgObject* node) {
    int d = 0;
    for (; node; node = node->children.empty() ? nullptr : node->children[0]) ++d;
    return d;
  };
  WriteBytes(nested(kCfgMaxDepth));
  CfgFile* f = h_.CfgFile_Open(kPath);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->partial);
  EXPECT_EQ(depth(f->root), kCfgMaxDepth);
  EXPECT_TRUE(h_.CfgFile_Save(f));
  h_.CfgFile_Close(f);

  for (int levels : {kCfgMaxDepth + 1, 100000}) {
    SCOPED_TRACE(levels);
    WriteBytes(nested(levels));
    f = h_.CfgFile_Open(kPath);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->partial);
    EXPECT_EQ(depth(f->root), kCfgMaxDepth);
    EXPECT_FALSE(h_.CfgFile_Save(f));
    h_.CfgFile_Close(f);
  }
}

TEST_F(CfgFileTest, ParsedLengthIsCappedByWhatTheCallerAllows) {
  CfgObject* node = h_.CfgFile_ParseObject("object:a,type:binary,len:100,childobjs:0,", kCfgUiDialect, 99);
  EXPECT_EQ(node, nullptr);
  node = h_.CfgFile_ParseObject("object:a,type:binary,len:100,childobjs:0,", kCfgUiDialect, 100);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->len, 100);
  CfgFileHlper::FreeObject(node);
  // A run of commas at the start of a value is part of the value but its last comma.
  node = h_.CfgFile_ParseObject("object:a,type:,,x,len:0,childobjs:0,");
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->type, ",");
  CfgFileHlper::FreeObject(node);
}

TEST_F(CfgFileTest, ListChildrenCutsNamesToTheCallersSlots) {
  CfgFile* f = h_.CfgFile_Open(kPath);
  const std::u16string longName(127, u'x');
  ASSERT_NE(h_.CfgFile_AddChild(f->root, longName.c_str(), "null", nullptr, 0), nullptr);
  ASSERT_NE(h_.CfgFile_AddChild(f->root, u"second", "null", nullptr, 0), nullptr);
  ASSERT_EQ(h_.CfgFile_AddChild(f->root, std::u16string(128, u'y').c_str(), "null", nullptr, 0), nullptr);
  WCHAR slots[3][64];
  for (auto& s : slots)
    for (WCHAR& c : s) c = u'#';
  EXPECT_EQ(h_.CfgFile_ListChildren(f->root, &slots[0][0], 2, 64), 2);
  EXPECT_EQ(std::u16string(slots[0]), u"version");
  EXPECT_EQ(std::u16string(slots[1]), std::u16string(63, u'x'));
  EXPECT_EQ(slots[2][0], u'#');  // the slot after the caller's two is untouched
  h_.CfgFile_Close(f);
}

TEST_F(CfgFileTest, FindAndRemoveActOnTheFirstOfTwins) {
  CfgFile* f = h_.CfgFile_Open(kPath);
  h_.CfgFile_AddChild(f->root, u"twin", "binary", "1", 1);
  h_.CfgFile_AddChild(f->root, u"twin", "binary", "2", 1);
  EXPECT_EQ(h_.CfgFile_FindChild(f->root, u"twin")->data[0], '1');
  EXPECT_TRUE(h_.CfgFile_RemoveChild(f->root, u"twin"));
  EXPECT_EQ(h_.CfgFile_FindChild(f->root, u"twin")->data[0], '2');
  EXPECT_TRUE(h_.CfgFile_RemoveChild(f->root, "twin"));
  EXPECT_FALSE(h_.CfgFile_RemoveChild(f->root, u"twin"));
  EXPECT_EQ(f->root->childcount, 1);
  h_.CfgFile_Close(f);
}

// What the user is told of a damaged file: the kind's text with the files in it, joined by the
// language's separator, each read left to right; then the records lost, a line each, each read in
// its own direction, a name that could not be read as a text of its own, then the records
// recovered the same way. A file begun afresh loses nothing of its own (it is kept whole); what it
// lists a repair told with it lost.
TEST(CfgNotice, TellsTheFileAndTheRecordsLost) {
  const CfgNoticeTexts ids = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const auto load = [](UINT id) {
    const char16_t* texts[] = {u"",           u"Kept as %s.",  u"Begun afresh, kept as %s.",         u"%s left as it is.",
                               u"Lost:",      u"(unreadable)", u"%s left as it is: backups full.", u"\u060C ",
                               u"Not ours, kept as %s.", u"Check:"};
    return std::u16string(texts[id]);
  };
  const struct {
    CfgRepairNotice notice;
    std::u16string text;
  } cases[] = {
      {{CfgRepairNotice::kRepaired, u"x.bak", {}, {}, {}}, u"Kept as \u2066x.bak\u2069."},
      {{CfgRepairNotice::kRepaired, u"x.bak2", {u"One", u"", u"a,b"}, {}, {}},
       u"Kept as \u2066x.bak2\u2069.\r\nLost:\r\n\u2068One\u2069\r\n(unreadable)\r\n\u2068a,b\u2069"},
      {{CfgRepairNotice::kRepaired, u"x.bak", {u""}, {}, {u"Xne", u"Two"}},
       u"Kept as \u2066x.bak\u2069.\r\nLost:\r\n(unreadable)\r\nCheck:\r\n\u2068Xne\u2069\r\n\u2068Two\u2069"},
      {{CfgRepairNotice::kRepaired, u"x.bak", {}, {}, {u"Xne"}}, u"Kept as \u2066x.bak\u2069.\r\nCheck:\r\n\u2068Xne\u2069"},
      {{CfgRepairNotice::kStartedAfresh, u"x.bak", {}, {}, {}}, u"Begun afresh, kept as \u2066x.bak\u2069."},
      {{CfgRepairNotice::kStartedAfresh, u"C:\\d\\x.bak3", {u"One"}, {u"C:\\d\\x.bak", u"C:\\d\\x.bak2"}, {}},
       u"Begun afresh, kept as \u2066x.bak\u2069\u060C \u2066x.bak2\u2069\u060C \u2066x.bak3\u2069.\r\nLost:\r\n\u2068One\u2069"},
      {{CfgRepairNotice::kSetAside, u"x.bak", {}, {}, {}}, u"Not ours, kept as \u2066x.bak\u2069."},
      {{CfgRepairNotice::kLeftAsItIs, u"x", {u"%s"}, {}, {}}, u"\u2066x\u2069 left as it is.\r\nLost:\r\n\u2068%s\u2069"},
      {{CfgRepairNotice::kBackupsFull, u"x", {}, {}, {}}, u"\u2066x\u2069 left as it is: backups full."},
  };
  for (const auto& c : cases) EXPECT_EQ(CfgNoticeText(c.notice, ids, load, CfgNoticeFiles(c.notice, true).c_str()), c.text);
  // With their folders, a path keeps its order as a whole.
  const CfgRepairNotice kept{CfgRepairNotice::kRepaired, u"C:\\d\\x.bak", {}, {}, {}};
  EXPECT_EQ(CfgNoticeText(kept, ids, load, CfgNoticeFiles(kept).c_str()), u"Kept as \u2066C:\\d\\x.bak\u2069.");
}

// Two repairs before the user reads of the first: both are told, every file kept aside and every
// record lost or recovered, the gravest kind first (a file begun afresh, then one set aside). A
// notice as earlier releases wrote it still reads.
TEST_F(CfgFileTest, ASecondNoticeBeforeTheFirstIsTakenJoinsIt) {
  const struct {
    const char* what;
    std::vector<CfgRepairNotice> added;
    CfgRepairNotice told;
  } cases[] = {
      {"two repairs",
       {{CfgRepairNotice::kRepaired, u"s.bak", {u"One", u""}, {}, {u"Xne"}},
        {CfgRepairNotice::kRepaired, u"s.bak2", {u"Two"}, {}, {u"T\nwo"}}},
       {CfgRepairNotice::kRepaired, u"s.bak2", {u"One", u"", u"Two"}, {u"s.bak"}, {u"Xne", u"T wo"}}},
      {"a repair, then a file begun afresh",
       {{CfgRepairNotice::kRepaired, u"s.bak", {u"One"}, {}, {}}, {CfgRepairNotice::kStartedAfresh, u"s.bak2", {}, {}, {}}},
       {CfgRepairNotice::kStartedAfresh, u"s.bak2", {u"One"}, {u"s.bak"}, {}}},
      {"three, the first begun afresh",
       {{CfgRepairNotice::kStartedAfresh, u"s.bak", {}, {}, {}}, {CfgRepairNotice::kRepaired, u"s.bak2", {u"A"}, {}, {}},
        {CfgRepairNotice::kRepaired, u"s.bak3", {u"B"}, {}, {}}},
       {CfgRepairNotice::kStartedAfresh, u"s.bak3", {u"A", u"B"}, {u"s.bak", u"s.bak2"}, {}}},
      {"a file set aside, then a repair",
       {{CfgRepairNotice::kSetAside, u"s.bak", {}, {}, {}}, {CfgRepairNotice::kRepaired, u"s.bak2", {u"A"}, {}, {u"B"}}},
       {CfgRepairNotice::kSetAside, u"s.bak2", {u"A"}, {u"s.bak"}, {u"B"}}},
      {"a file set aside, then one begun afresh",
       {{CfgRepairNotice::kSetAside, u"s.bak", {}, {}, {}}, {CfgRepairNotice::kStartedAfresh, u"s.bak2", {}, {}, {}}},
       {CfgRepairNotice::kStartedAfresh, u"s.bak2", {}, {u"s.bak"}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(h_.CfgFile_CreateDefault(kPath));
    for (const CfgRepairNotice& notice : c.added) {
      // Each written and read back, as a repair and the next start-up do.
      CfgFile* f = h_.CfgFile_Open(kPath);
      ASSERT_NE(f, nullptr);
      ASSERT_TRUE(CfgFile_AddNotice(f, notice));
      ASSERT_TRUE(h_.CfgFile_Save(f));
      h_.CfgFile_Close(f);
    }
    CfgFile* f = h_.CfgFile_Open(kPath);
    ASSERT_NE(f, nullptr);
    CfgRepairNotice told;
    ASSERT_TRUE(CfgFile_TakeNotice(f, &told));
    EXPECT_EQ(told.kind, c.told.kind);
    EXPECT_EQ(told.Files(), c.told.Files());
    EXPECT_EQ(told.lost, c.told.lost);
    EXPECT_EQ(told.recovered, c.told.recovered);
    EXPECT_FALSE(CfgFile_TakeNotice(f, &told));
    h_.CfgFile_Close(f);
  }
  WriteBytes(kDefaultFile.substr(0, 44) +
             "<object:repairnotice,type:string,len:13,childobjs:0>R\ns.bak\nOne\n\0<endobj>\n<endobj>\n"s);
  CfgFile* f = h_.CfgFile_Open(kPath);
  ASSERT_NE(f, nullptr);
  CfgRepairNotice told;
  ASSERT_TRUE(CfgFile_TakeNotice(f, &told));
  EXPECT_EQ(told.kind, CfgRepairNotice::kRepaired);
  EXPECT_EQ(told.Files(), std::vector<std::u16string>{u"s.bak"});
  EXPECT_EQ(told.lost, std::vector<std::u16string>{u"One"});
  h_.CfgFile_Close(f);
}

// ---- Every shape of damage -----------------------------------------------------------------------

namespace {

// A settings file as a store writes it, in a dialect, with the span of each record (its header to
// the end of its closing line) and of each line of the structure (headers without payload and
// closing lines).
struct SampleFile {
  struct Record {
    std::string box, name, payload;
    size_t begin, end;
  };
  std::string bytes;
  std::vector<Record> records;
  std::vector<std::pair<size_t, size_t>> lines;
  std::vector<std::pair<size_t, size_t>> headers;  // every header and closing line, with its line end

  SampleFile(const char* params, const std::vector<std::pair<std::string, std::vector<std::string>>>& boxes,
             const std::string& version) {
    const auto line = [this](const std::string& text) {
      lines.emplace_back(bytes.size(), bytes.size() + text.size());
      headers.push_back(lines.back());
      bytes += text;
    };
    line("<object:cfgobj,type:null,len:0,childobjs:2>\n");
    headers.emplace_back(bytes.size(), 0);
    bytes += "<object:version,type:string,len:" + std::to_string(version.size() + 1) + ",childobjs:0>";
    headers.back().second = bytes.size();
    bytes += version + '\0';
    line("<endobj>\n");
    line("<object:" + std::string(params) + ",type:null,len:0,childobjs:" + std::to_string(boxes.size()) + ">\n");
    int seed = 1;
    for (const auto& [box, names] : boxes) {
      line("<object:" + box + ",type:null,len:0,childobjs:" + std::to_string(names.size()) + ">\n");
      for (const std::string& name : names) {
        // Payload bytes as records hold them: line feeds, brackets, zeros.
        std::string payload = PatternBytes(48 + 8 * static_cast<size_t>(seed), static_cast<unsigned>(seed));
        payload[3] = '\n';
        payload[5] = '<';
        payload[9] = '>';
        ++seed;
        Record r{box, name, payload, bytes.size(), 0};
        headers.emplace_back(bytes.size(), 0);
        bytes += "<object:" + name + ",type:binary,len:" + std::to_string(payload.size()) + ",childobjs:0>";
        headers.back().second = bytes.size();
        bytes += payload;
        line("<endobj>\n");
        r.end = bytes.size();
        records.push_back(r);
      }
      line("<endobj>\n");
    }
    line("<endobj>\n");
    line("<endobj>\n");
  }
};

}  // namespace

// Every shape of damage, on files of both dialects: cut at every byte, every bit of every header
// and closing line flipped, each line of the structure written twice or lost, line ends rewritten.
// Every record the damage did not touch is read back where it belongs with its content, or, where
// its place cannot be told (a container's header lost), named as lost; a file read only in part is
// never written over.
TEST_F(CfgFileTest, EveryShapeOfDamageKeepsTheRecordsItDidNotTouch) {
  const LPCWSTR uiBoxes[] = {u"savesetting", u"cursetting", u"cuspapersetting", u"watermarksetting"};
  const LPCWSTR scanBoxes[] = {u"savesetting", u"cursetting", u"cuspapersetting"};
  const struct {
    const char* what;
    CfgDialect dialect;
    CfgLayout layout;
    SampleFile file;
  } kinds[] = {
      {"print settings", kCfgUiDialect, {u"UIParam", uiBoxes, 4},
       SampleFile("UIParam",
                  {{"savesetting", {"One", "Two", "Three"}}, {"cursetting", {"cur"}}, {"cuspapersetting", {"Card"}},
                   {"watermarksetting", {"Mark"}}},
                  "1.001")},
      {"scan settings", {true, "2.0.1"}, {u"ScanParam", scanBoxes, 3},
       SampleFile("ScanParam", {{"savesetting", {"one", "two", "three"}}, {"cursetting", {"cur"}}, {"cuspapersetting", {}}},
                  "2.0.1")},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const SampleFile& sample = kind.file;
    // mayLose: an untouched record may be read in another container, or named lost, instead of
    // read in its own (whose header is gone).
    const auto check = [&](const std::string& what, const std::string& bytes, size_t from, size_t to, bool mayLose) {
      WriteBytes(bytes);
      CfgDamage damage;
      CfgFile* f = h_.CfgFile_Open(kPath, kind.dialect, &damage, &kind.layout);
      ASSERT_NE(f, nullptr) << what;
      CfgObject* params = h_.CfgFile_FindChild(f->root, kind.layout.params);
      for (const SampleFile::Record& r : sample.records) {
        if (r.end > from && r.begin < to) continue;  // touched
        const std::u16string box(r.box.begin(), r.box.end()), name(r.name.begin(), r.name.end());
        const CfgObject* rec = h_.CfgFile_FindChild(h_.CfgFile_FindChild(params, box.c_str()), name.c_str());
        const bool read = rec && rec->len == static_cast<int32_t>(r.payload.size()) &&
                          memcmp(rec->data, r.payload.data(), r.payload.size()) == 0;
        // With its container's header lost, a record goes into the container before it, or is
        // named lost when there is none.
        bool elsewhere = false;
        for (LPCWSTR other : std::vector<LPCWSTR>(kind.layout.boxes, kind.layout.boxes + kind.layout.boxCount)) {
          const CfgObject* moved = h_.CfgFile_FindChild(h_.CfgFile_FindChild(params, other), name.c_str());
          elsewhere = elsewhere || (moved && moved->len == static_cast<int32_t>(r.payload.size()) &&
                                    memcmp(moved->data, r.payload.data(), r.payload.size()) == 0);
        }
        for (const CfgLostRecord& lost : damage.lost) elsewhere = elsewhere || lost.name == r.name;
        EXPECT_TRUE(read || (mayLose && elsewhere)) << what << ": " << r.name;
      }
      if (f->partial) {
        // What was read only in part is never saved over the file.
        EXPECT_FALSE(h_.CfgFile_Save(f)) << what;
        EXPECT_EQ(ReadBytes(), bytes) << what;
      } else {
        // Damage taken for a sound file (a name or a type changed) loses nothing: every record's
        // content is in the tree, touched or not.
        std::vector<std::string> payloads;
        const std::function<void(const CfgObject*)> collect = [&](const CfgObject* node) {
          if (node->len > 0) payloads.emplace_back(reinterpret_cast<const char*>(node->data), static_cast<size_t>(node->len));
          for (const CfgObject* child : node->children) collect(child);
        };
        if (f->root) collect(f->root);
        for (const SampleFile::Record& r : sample.records)
          EXPECT_NE(std::find(payloads.begin(), payloads.end(), r.payload), payloads.end()) << what << ": " << r.name;
      }
      h_.CfgFile_Close(f);
    };
    check("sound", sample.bytes, 0, 0, false);
    for (size_t n = 0; n < sample.bytes.size(); ++n)
      check("cut at " + std::to_string(n), sample.bytes.substr(0, n), n, SIZE_MAX, false);
    for (const auto& [begin, end] : sample.headers)
      for (size_t at = begin; at < end; ++at)
        for (int bit = 0; bit < 8; ++bit) {
          std::string bytes = sample.bytes;
          bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
          check("byte " + std::to_string(at) + " bit " + std::to_string(bit), bytes, at, at + 1, false);
        }
    for (const auto& [begin, end] : sample.lines) {
      const std::string line = sample.bytes.substr(begin, end - begin);
      check("line at " + std::to_string(begin) + " twice", std::string(sample.bytes).insert(begin, line), end, end, false);
      check("line at " + std::to_string(begin) + " lost", std::string(sample.bytes).erase(begin, end - begin), begin, end,
            true);
    }
    for (const char* lineEnd : {"\r\n", "\r"}) {
      check("line ends " + std::string(lineEnd == std::string("\r") ? "CR" : "CR LF"), WithLineEnds(sample.bytes, lineEnd), 0, 0,
            false);
      check("line ends mixed", WithLineEnds(sample.bytes, lineEnd, 3), 0, 0, false);
    }
  }
}

// ---- Interrupted saves --------------------------------------------------------------------------

namespace {

int g_stepToStop = 0;
int g_stepsSeen = 0;
DWORD g_injectedError = 0;

DWORD FailAtStep(winplat::FileStep, HANDLE, const void*, DWORD) {
  return ++g_stepsSeen == g_stepToStop ? g_injectedError : 0;
}

}  // namespace

TEST_F(CfgFileTest, CrashAtEveryWriteOfASaveLeavesTheOldOrTheNewFile) {
  // Old file: a big record of 'o' bytes; the new one replaces it with 'n' bytes, large enough
  // that the save takes several writes.
  const std::string oldRecord(150000, 'o'), newRecord(160000, 'n');
  CfgFile* f = h_.CfgFile_Open(kPath);
  ASSERT_NE(h_.CfgFile_AddChild(f->root, u"rec", "binary", oldRecord.data(), int32_t(oldRecord.size())), nullptr);
  ASSERT_TRUE(h_.CfgFile_Save(f));
  h_.CfgFile_Close(f);

  int sawOld = 0, sawNew = 0;
  crashpoints::ForEachCrashPoint(
      [&] {
        CfgFile* c = h_.CfgFile_Open(kPath);
        if (!c) return false;
        h_.CfgFile_RemoveChild(c->root, u"rec");
        h_.CfgFile_AddChild(c->root, u"rec", "binary", newRecord.data(), int32_t(newRecord.size()));
        return h_.CfgFile_Save(c);
      },
      [&](bool finished) {
        CfgFile* g = h_.CfgFile_Open(kPath);
        ASSERT_NE(g, nullptr);
        CfgObject* rec = h_.CfgFile_FindChild(g->root, u"rec");
        ASSERT_NE(rec, nullptr);
        const std::string got(reinterpret_cast<const char*>(rec->data), static_cast<size_t>(rec->len));
        if (got == oldRecord)
          ++sawOld;
        else if (got == newRecord)
          ++sawNew;
        else
          ADD_FAILURE() << "the file holds neither the old nor the new record";
        h_.CfgFile_Close(g);
        if (finished) return;
        // Put the old file back for the next crash point.
        CfgFile* f = h_.CfgFile_Open(kPath);
        h_.CfgFile_RemoveChild(f->root, u"rec");
        h_.CfgFile_AddChild(f->root, u"rec", "binary", oldRecord.data(), int32_t(oldRecord.size()));
        ASSERT_TRUE(h_.CfgFile_Save(f));
        h_.CfgFile_Close(f);
      });
  EXPECT_GE(sawOld, 3);  // several writes and the flush were interrupted
  EXPECT_GE(sawNew, 1);
}

TEST_F(CfgFileTest, FailedWriteOrFlushFailsTheSaveAndKeepsTheOldFile) {
  const std::string record(100000, 'r');
  CfgFile* f = h_.CfgFile_Open(kPath);
  ASSERT_NE(f, nullptr);
  const std::string before = ReadBytes();
  ASSERT_NE(h_.CfgFile_AddChild(f->root, u"rec", "binary", record.data(), int32_t(record.size())), nullptr);
  for (DWORD error : {DWORD(ERROR_DISK_FULL), DWORD(ERROR_WRITE_FAULT)}) {
    for (int stop = 1; stop <= 3; ++stop) {  // first write, second write, flush
      SCOPED_TRACE(stop);
      g_stepsSeen = 0;
      g_stepToStop = stop;
      g_injectedError = error;
      winplat::set_file_step_hook(FailAtStep);
      EXPECT_FALSE(h_.CfgFile_Save(f));
      winplat::set_file_step_hook(nullptr);
      EXPECT_EQ(ReadBytes(), before);
      EXPECT_EQ(StrayFiles(), 0);
    }
  }
  h_.CfgFile_Close(f);
}
