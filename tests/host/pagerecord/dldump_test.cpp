// The dldump program: prints a sound page record file, refuses a damaged one on stderr.
#include <pagerecord/pagebuilder.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that is missing or empty gives an empty string, so callers need the exit status to tell
// the two apart.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::vector<BYTE>& bytes) {
  // The stream is a temporary and is closed at the end of this statement, so a program started
  // afterwards sees the whole file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
  // The program's exit code, or -1 when it did not exit normally.
  int status;
  std::string out;
  std::string err;
};

// The arguments go to the shell as they are: the caller quotes its paths, and an empty string runs
// the program with no argument at all. The shell truncates both output files on each run, so
// nothing is left over from an earlier one.
Outcome Dldump(const winplat::FreshRoot& root, const std::string& args) {
  const std::string out = root.path() + "/dldump.out";
  const std::string err = root.path() + "/dldump.err";
  const std::string cmd = std::string("'") + DLDUMP_PROGRAM + "' " + args + " >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

TEST(Dldump, PrintsASoundRecordAndRefusesADamagedOne) {
  winplat::FreshRoot root;
  pagerecord::PageBuilder builder(2);
  // The height is stored less one: 255 is printed as 256 lines, a full band.
  builder.Add(1, McmdRectangle{MCMD_OP_RECTANGLE, 0, 0, 255, 10, 20});
  std::vector<BYTE> page = builder.Build();
  const std::string good = root.path() + "/page.dl";
  Write(good, page);

  Outcome r = Dldump(root, "'" + good + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("band table: 2 bands"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("RECTANGLE  x 10, y 0, 20 wide, 256 lines"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;

  page.resize(page.size() - 1);
  const std::string bad = root.path() + "/short.dl";
  Write(bad, page);
  r = Dldump(root, "'" + bad + "'");
  EXPECT_EQ(r.status, 1);
  // The record must be checked as a whole before the first line is printed.
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("short.dl: page record is"), std::string::npos) << r.err;

  r = Dldump(root, "'" + root.path() + "/missing.dl'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;

  // Wrong usage exits with 2, while a file that is damaged or cannot be opened exits with 1.
  r = Dldump(root, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("usage: dldump"), std::string::npos) << r.err;
}

}  // namespace
