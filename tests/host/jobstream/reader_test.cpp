// The job-stream reader and the kzread program: a sound stream is read with its pages, bands and
// plane sizes; a damaged one is refused with a message that says what and where.
#include <jobstream/jobstream.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<jobstream::u8>;

// Values go into the stream low byte first: 1234, or 0x04D2, becomes D2 04. The casts drop
// everything above bit 15, so a wider value has to go through U32.
void U16(Bytes& v, unsigned x) {
  v.push_back(static_cast<jobstream::u8>(x));
  v.push_back(static_cast<jobstream::u8>(x >> 8));
}
void U32(Bytes& v, unsigned x) {
  U16(v, x & 0xFFFF);
  U16(v, x >> 16);
}
void Text(Bytes& v, const std::string& s) { v.insert(v.end(), s.begin(), s.end()); }

// Frames a payload as 0x0B, a length, the code, the payload and a checksum. The length counts the
// whole record, which is the payload plus four framing bytes, and it has one byte, so a payload
// may hold at most 251 bytes. The checksum brings the sum of all the bytes to a multiple of 256:
// code 24 without a payload sums to 0x0B + 0x04 + 0x18 = 0x27 and gets 0xD9.
Bytes Record(jobstream::u8 code, Bytes payload) {
  Bytes r{0x0B, static_cast<jobstream::u8>(payload.size() + 4), code};
  r.insert(r.end(), payload.begin(), payload.end());
  unsigned sum = 0;
  for (auto b : r) sum += b;
  r.push_back(static_cast<jobstream::u8>(0x100 - (sum & 0xFF)));
  return r;
}

// A job of two pages: page 1 in colour with two bands (256 and 44 lines), page 2 in mono with
// one band; empty JBIG planes. Offsets of interesting records are kept for the damage cases.
struct SampleJob {
  Bytes bytes;
  // Zero stands for "not set yet". That works because the PJL text comes first, so no record can
  // start at offset 0.
  size_t first_band = 0;   // page 1, band 0, plane K record
  size_t page2 = 0;        // page 2's KZ_PAGESTART
  size_t job_end = 0;
  size_t job_start = 0;    // KZ_JOBSTART
  size_t page1 = 0;        // page 1's KZ_PAGESTART

  SampleJob() {
    Text(bytes, "\033%-12345X@PJL\r\n@PJL LANGUAGEVERSION=1.0\r\n@PJL JOBTIME=07:14:05:03:2024\r\n@PJL JOBOWNER=\"");
    // The owner and the job name take two bytes a character, low byte first, inside PJL text that
    // takes one byte a character.
    for (char c : std::string("HOST")) U16(bytes, static_cast<unsigned>(c));
    Text(bytes, "\"\r\n@PJL JOBNAME=\"");
    for (char c : std::string("Doc")) U16(bytes, static_cast<unsigned>(c));
    Text(bytes, "\"\r\n@PJL ENTER LANGUAGE=KZ\r\n");
    // A record's payload starts three bytes in, so this flags byte lies at job_start + 3, where
    // the sheet listing test changes it.
    Bytes p{0x20};
    U32(p, 1234);
    p.push_back(1);
    job_start = bytes.size();
    Add(Record(17, p));
    Add(Record(21, {3}));
    Add(Record(28, {1}));
    page1 = bytes.size();
    Page(1, true, {{0, 256}, {256, 44}});
    page2 = bytes.size();
    Page(2, false, {{0, 200}});
    job_end = bytes.size();
    // The job end record as plain bytes: 0x0B + 0x04 + 0x17 is 0x26, and 0xDA completes it to
    // 0x100. Its four bytes are what the "no trailer" case keeps after job_end.
    Add({0x0B, 0x04, 0x17, 0xDA});
    Text(bytes, "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X");
  }
  void Add(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  // Writes the page's headers (18, 19 and 12), then for each plane of each band a record 26 with
  // its data behind it, then the closing 29 and 24. The tests patch fields by offset and count on
  // 18 bytes for record 18 and 12 for record 19, so a change of layout here has to be carried over
  // to them.
  void Page(unsigned number, bool colour, std::vector<std::pair<unsigned, unsigned>> bands) {
    // A4 (paper code 1), media code 4, source kind 1 (the manual feed).
    Bytes p{1, 4, 60, 60, 1, static_cast<jobstream::u8>(bands.size())};
    for (unsigned v : {1u, 104u, 100u, number}) U16(p, v);
    Add(Record(18, p));
    p.clear();
    for (unsigned v : {4960u, 7016u, 1000u, 300u}) U16(p, v);
    Add(Record(19, p));
    // The first test reads 0x25 back as compressed (0x20) with depth code 1 in the low bits.
    p = {static_cast<jobstream::u8>(colour ? 3 : 0), 0x25};
    U16(p, 1024);
    U16(p, 300);
    p.resize(p.size() + 8, 0);
    Add(Record(12, p));
    for (auto [start, lines] : bands) {
      for (unsigned plane : colour ? std::vector<unsigned>{3, 0, 1, 2} : std::vector<unsigned>{3}) {
        if (!first_band) first_band = bytes.size();
        // The payload is 44 bytes, so the record is 48. Counted from the record's start, the
        // constant 0x58 is byte 22, the two copies of the byte count start at 23 and 27, the start
        // line at 35 and the plane number at 39.
        p = {0, 0, 1, 0};
        for (unsigned v : {1024u, lines, lines}) U32(p, v);
        p.insert(p.end(), {0, 0, 3, 0x58});
        for (unsigned v : {2u, 2u, 0u, start, plane, 0u}) U32(p, v);
        Add(Record(26, p));
        // The plane's two bytes follow the record and are outside its length and checksum; both
        // byte counts above must agree with them.
        Add({0xFF, 0x02});
      }
    }
    Add(Record(29, {0, 0}));
    Add(Record(24, {}));
  }
};

// Makes a patched record consistent again, so that the reader refuses the patched field and not
// the checksum. The length is taken from the record itself: if that byte was changed from 48 to
// 47, the sum covers 46 bytes and the checksum lands on byte 46.
void FixChecksum(Bytes& b, size_t record) {
  const size_t length = b[record + 1];
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < length; ++i) sum += b[record + i];
  b[record + length - 1] = static_cast<jobstream::u8>(0x100 - (sum & 0xFF));
}

TEST(JobStreamReader, ReadsPagesBandsAndPlanes) {
  const SampleJob sample;
  jobstream::Job job;
  std::string error;
  ASSERT_TRUE(jobstream::ParseJob(sample.bytes, &job, &error)) << error;
  EXPECT_EQ(job.job_owner, u"HOST");
  EXPECT_EQ(job.job_name, u"Doc");
  EXPECT_EQ(job.job_time, "07:14:05:03:2024");
  EXPECT_EQ(job.job_flags, 0x20);
  EXPECT_EQ(job.tick_count, 1234u);
  EXPECT_EQ(job.option1, 3);
  EXPECT_EQ(job.option2, 1);
  ASSERT_EQ(job.pages.size(), 2u);
  const jobstream::Page& p = job.pages[0];
  EXPECT_TRUE(p.colour);
  EXPECT_TRUE(p.compressed);
  EXPECT_EQ(p.depth_code, 1);
  EXPECT_EQ(p.raster_width, 1024);
  ASSERT_EQ(p.bands.size(), 2u);
  EXPECT_EQ(p.bands[1].start_line, 256u);
  EXPECT_EQ(p.bands[1].lines, 44u);
  ASSERT_EQ(p.bands[1].planes.size(), 4u);
  // Planes are kept in stream order 3, 0, 1, 2, so index 3 holds plane number 2.
  EXPECT_EQ(p.bands[1].planes[3].plane, 2u);
  EXPECT_EQ(p.bands[1].planes[3].bytes, 2u);
  EXPECT_FALSE(job.pages[1].colour);
  EXPECT_EQ(job.pages[1].bands[0].planes.size(), 1u);

  // Empty planes decode to blank rows: 1024 dots of 2 bits, 256 rows (the band's extent).
  std::vector<jobstream::u8> rows;
  ASSERT_TRUE(jobstream::DecodePlane(sample.bytes, p, p.bands[0], p.bands[0].planes[0], jobstream::Coding::kJbig, &rows,
                                     &error))
      << error;
  // A row is 1024 * 2 / 8 = 256 bytes, so the band decodes to 65,536 bytes although only two are
  // stored.
  EXPECT_EQ(rows.size(), 256u * 256u);
  // The same two bytes must be refused when the caller asks for them as raw rows.
  EXPECT_FALSE(jobstream::DecodePlane(sample.bytes, p, p.bands[0], p.bands[0].planes[0], jobstream::Coding::kRaw,
                                      &rows, &error));

  const std::string report = jobstream::FormatJob(job);
  // The report counts pages from 1 but bands from 0, and gives planes as number:bytes.
  EXPECT_NE(report.find("page 1: paper 1, source 1, media 4,"), std::string::npos) << report;
  EXPECT_NE(report.find("band 1: start line 256, 1024 x 44, planes 3:2 0:2 1:2 2:2 bytes"), std::string::npos)
      << report;
}

TEST(JobStreamReader, RefusesDamagedStreams) {
  const SampleJob s;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  } cases[] = {
      {"bad checksum", [&](Bytes& b) { b[s.first_band + 7] ^= 1; }, "KZ_BAND has a bad checksum"},
      {"bad length",
       [&](Bytes& b) {
         // The checksum is renewed for the shorter length, which leaves the wrong length as the
         // thing to report.
         b[s.first_band + 1] = 47;
         FixChecksum(b, s.first_band);
       },
       "KZ_BAND says 47 bytes, its length is 48"},
      {"wrong record order",
       [&](Bytes& b) {
         // Page 2's KZ_PAPER before its KZ_PAGESTART.
         Bytes start(b.begin() + s.page2, b.begin() + s.page2 + 18), paper(b.begin() + s.page2 + 18, b.begin() + s.page2 + 30);
         // Both records are copied out first because the 12-byte and 18-byte pieces overlap once
         // they change places. Their checksums move with them and stay valid.
         std::copy(paper.begin(), paper.end(), b.begin() + s.page2);
         std::copy(start.begin(), start.end(), b.begin() + s.page2 + 12);
       },
       "KZ_PAPER between pages"},
      {"planes out of order",
       [&](Bytes& b) {
         // Turns the first plane of the band from 3 into 0, while the stream order demands 3
         // first.
         b[s.first_band + 39] = 0;
         FixChecksum(b, s.first_band);
       },
       "plane 0 where plane 3 is due"},
      {"byte counts that disagree",
       [&](Bytes& b) {
         // Changes the second copy of the byte count; the first still says 2.
         b[s.first_band + 27] = 3;
         FixChecksum(b, s.first_band);
       },
       "gives the byte count as 2 and 3"},
      {"a band missing",
       [&](Bytes& b) {
         // Byte 8 of KZ_PAGESTART is the band count. Page 2 carries one band, so the mismatch can
         // show only once its bands have been read.
         b[s.page2 + 8] = 2;
         FixChecksum(b, s.page2);
       },
       "1 bands arrived, the page header announces 2"},
      {"a record start missing", [&](Bytes& b) { b[s.page2] = 0x0C; }, "a record must start with 0x0B, found 0x0C"},
      {"truncated inside plane data", [&](Bytes& b) { b.resize(s.first_band + 49); }, "truncated: plane 3 has 2 bytes, 1 remain"},
      {"truncated before the job end", [&](Bytes& b) { b.resize(s.job_end); }, "truncated: a record is missing"},
      {"no trailer", [&](Bytes& b) { b.resize(s.job_end + 4); }, "must be followed by the PJL end of job"},
      {"bytes after the job", [](Bytes& b) { b.push_back(0); }, "1 bytes follow the end of the job"},
      {"no universal exit", [](Bytes& b) { b[0] = 'X'; }, "does not begin with the PJL universal exit"},
      {"a line end inside a PJL value",
       [](Bytes& b) {
         // The search text ends at the opening quote, so the replaced byte is the low byte of the
         // first character: 48 00 becomes 0A 00. PJL text has no checksum to renew.
         const std::string owner = "@PJL JOBOWNER=\"";
         const size_t at = std::string(b.begin(), b.end()).find(owner) + owner.size();
         b[at] = '\n';
       },
       "a line end inside a quoted PJL value"},
      {"a constant field changed",
       [&](Bytes& b) {
         b[s.first_band + 22] = 0x57;
         FixChecksum(b, s.first_band);
       },
       "KZ_BAND byte 22 is 0x57, 0x58 expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Damage goes into a fresh copy, so the cases do not add up and the offsets kept in s stay
    // valid.
    Bytes bytes = s.bytes;
    c.damage(bytes);
    jobstream::Job job;
    std::string error;
    EXPECT_FALSE(jobstream::ParseJob(bytes, &job, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Messages say where: the byte offset, the page and the band.
  Bytes bytes = s.bytes;
  bytes[s.first_band + 7] ^= 1;
  jobstream::Job job;
  std::string error;
  jobstream::ParseJob(bytes, &job, &error);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // offset named is that of the record, not of the changed byte seven further on.
  EXPECT_EQ(error.rfind("byte " + std::to_string(s.first_band) + ", page 1", 0), 0u) << error;
}

// Returns an empty string for an empty file and also for one that cannot be opened.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sheet listing names each side as the stream has it: one side a sheet for a one-sided job,
// front and back for a two-sided one, and for a booklet the page counter the side's header
// carries (its second page's count) with the side's own number beside it; each side with the
// paper its header names and the way the side lies on it.
TEST(JobStreamReader, ListsSheetsAndSidesAsTheStreamHasThem) {
  struct Case {
    const char* name;
    // 0x00 is listed as one-sided, 0x20 as two-sided and 0x28 as a two-sided booklet.
    jobstream::u8 flags;
    unsigned numbers[2];
    bool across;  // the headers name the paper turned across
    const char* listing;
  } cases[] = {
      {"one-sided", 0x00, {1, 2}, false,
       "2 pages, one-sided\n"
       "sheet 1: stream page 1, page counter 1, copies 1, paper 4960 x 7016 portrait\n"
       "sheet 2: stream page 2, page counter 2, copies 1, paper 4960 x 7016 portrait\n"},
      {"two-sided", 0x20, {1, 2}, false,
       "2 pages, two-sided\n"
       "sheet 1 front: stream page 1, page counter 1, copies 1, paper 4960 x 7016 portrait\n"
       "sheet 1 back : stream page 2, page counter 2, copies 1, paper 4960 x 7016 portrait\n"},
      {"booklet", 0x28, {2, 4}, true,
       "2 pages, two-sided, booklet\n"
       "sheet 1 front: stream page 1, page counter 2 (booklet side 1), copies 1, paper 7016 x 4960 landscape\n"
       "sheet 1 back : stream page 2, page counter 4 (booklet side 2), copies 1, paper 7016 x 4960 landscape\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleJob sample;
    sample.bytes[sample.job_start + 3] = c.flags;
    FixChecksum(sample.bytes, sample.job_start);
    for (size_t i = 0; i < 2; ++i) {
      const size_t record = i == 0 ? sample.page1 : sample.page2;
      // The page counter is a 16-bit value at byte 15. Only its low byte is written here and the
      // high byte stays zero, so the table's numbers must stay below 256.
      sample.bytes[record + 15] = static_cast<jobstream::u8>(c.numbers[i]);
      FixChecksum(sample.bytes, record);
      if (c.across) {
        // KZ_PAPER follows the 18-byte KZ_PAGESTART: width and height exchanged.
        const size_t paper = record + 18;
        // Low byte changes place with low byte and high with high, so 4960 x 7016 becomes 7016 x
        // 4960.
        std::swap(sample.bytes[paper + 3], sample.bytes[paper + 5]);
        std::swap(sample.bytes[paper + 4], sample.bytes[paper + 6]);
        FixChecksum(sample.bytes, paper);
      }
    }
    jobstream::Job job;
    std::string error;
    ASSERT_TRUE(jobstream::ParseJob(sample.bytes, &job, &error)) << error;
    EXPECT_EQ(jobstream::FormatSheets(job), c.listing);
  }
}

TEST(KzRead, PrintsASoundStreamAndRefusesADamagedOne) {
  winplat::FreshRoot root;
  SampleJob s;
  // Writes the stream to a file, runs the program on it and returns stdout followed by stderr. The
  // status is the exit code, or -1 if the program did not exit normally. The temporary ofstream is
  // closed at the end of its statement, so the file is complete before the program starts.
  auto run = [&](const Bytes& bytes, int* status, const char* option = "") {
    const std::string file = root.path() + "/job.prn", out = root.path() + "/out", err = root.path() + "/err";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The option is left unquoted so that an empty one disappears from the command line; in quotes
    // it would reach the program as an empty argument.
    const std::string cmd =
        std::string("'") + KZREAD_PROGRAM + "' " + option + " '" + file + "' >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(cmd.c_str());
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return Slurp(out) + Slurp(err);
  };
  int status = -1;
  std::string text = run(s.bytes, &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("2 pages"), std::string::npos) << text;
  // Page 1 has two bands of four planes with two bytes each: 2 * 4 * 2 = 16.
  EXPECT_NE(text.find("2 bands, 16 plane bytes"), std::string::npos) << text;
  // --sheets lists the sides instead of the records.
  text = run(s.bytes, &status, "--sheets");
  EXPECT_EQ(status, 0) << text;
  // Because run joins both outputs, the exact comparison also shows that nothing went to stderr.
  EXPECT_EQ(text,
            "2 pages, two-sided\n"
            "sheet 1 front: stream page 1, page counter 1, copies 1, paper 4960 x 7016 portrait\n"
            "sheet 1 back : stream page 2, page counter 2, copies 1, paper 4960 x 7016 portrait\n");
  Bytes bad = s.bytes;
  // Cuts the last character of the closing universal exit. All the records are still whole, so the
  // refusal has to come from the check of the trailer.
  bad.resize(bad.size() - 1);
  text = run(bad, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(text.find("kzread: "), std::string::npos) << text;
  EXPECT_NE(text.find("PJL end of job"), std::string::npos) << text;
}

}  // namespace
