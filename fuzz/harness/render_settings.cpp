// render's settings reader: the input is the settings file beside the driver files. It is read as
// a job reads it, every name the file holds is looked up through the reader, and a small page is
// then printed under those settings; what render writes must read back.
#include <metapage.h>
#include <pagerecord/pagebuilder.h>

#include <memory>

#include "../support/fuzz_support.h"
#include "../support/render_side.h"

namespace {

constexpr const char* kSettingsFile = "Windows/System32/spool/drivers/x64/3/RC8800CFG.ini";

std::vector<BYTE> SmallPage() {
  pagerecord::PageBuilder b(2);
  PageInfo& i = b.info();
  i.wDepthCode = 1;
  i.bitPerColor = 2;
  i.wPaperCode = 1;
  i.wSheetWidth = 4960;
  i.wSheetHeight = 7016;
  i.wMediaFlags = 0x31;
  i.wResolutionOpt = 1;
  i.wMediaCode = 7;
  i.wPageWidth = 600;
  i.wPageHeight = 300;
  return b.Build();
}

// Every "[section]" and "key" of the file, at most 64 pairs, looked up through the reader.
void LookUpEverything(const char* path, const uint8_t* data, size_t size) {
  IniHandle* ini = IniOpen(path);
  if (!ini) return;
  std::string section, line;
  int pairs = 0;
  for (size_t i = 0; i <= size && pairs < 64; ++i) {
    if (i < size && data[i] != '\n' && data[i] != '\r') {
      line.push_back(static_cast<char>(data[i] ? data[i] : ' '));
      continue;
    }
    if (!line.empty() && line[0] == '[') {
      section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
    } else if (!line.empty()) {
      const std::string key = line.substr(0, line.find_first_of("= \t"));
      CHAR out[32];
      IniGetString(ini, section.c_str(), key.c_str(), "default", out, sizeof out);
      IniGetString(ini, section.c_str(), key.c_str(), "", out, 1);
      IniGetInt(ini, section.c_str(), key.c_str(), -1);
      ++pairs;
    }
    line.clear();
  }
  IniClose(ini);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root();
  static const fuzzsupport::RootScrubber scrubber;  // the root as it was before the first input
  static const std::vector<BYTE> page = SmallPage();
  winplat::clear_debug_output();
  const std::string host = fuzzsupport::Root().host(kSettingsFile);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  fuzzsupport::WriteHostFile(host, data, size);

  const char* path = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RC8800CFG.ini";
  LookUpEverything(path, data, size);
  {
    std::unique_ptr<SorterDC> dc(new SorterDC());
    ReadRenderCfg(path, dc.get());
  }
  {
    fuzzsupport::RenderSide render;
    if (render.ok()) {
      const JobInfoPacket job = fuzzsupport::PlainJobPacket();
      bool taken = render.Send(&job, sizeof job);
      render.Drain();
      taken = taken && render.SendUntilTaken(page.data(), page.size(), 4);
      taken = render.End() && taken;
      if (taken) {
        const std::string problem = fuzzsupport::CheckStream(render.stream());
        if (!problem.empty()) fuzzsupport::Broken("render took the job but its stream does not read back", problem);
      }
    }
  }
  scrubber.Scrub();
  return 0;
}
