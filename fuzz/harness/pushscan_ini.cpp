// The push-scan tool's model INI file: the input is the file (C:\Windows\VL7700.ini of the set-up
// machine, with its scanner attached and the still-image service running), and the tool runs
// as the model's setup starts it to make the shortcuts ("<tool> VL7700 <manager>"): it looks the
// scanner up through the file's push names, product ids and device names, and makes the
// shortcuts of the name it found. The display name it used must be one that is safe in a file
// name and in quotes; whatever the run leaves in the machine is removed after each input.
//
// The run waits for the service's stop and start; the process runs on the virtual clock, so the
// waits cost no real time.
#include <windows.h>
#include <winplat/clock.h>

#include "../support/fuzz_support.h"
#include "buttonlink.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root(true);
  winplat::use_virtual_clock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root(true);
  static const fuzzsupport::RootScrubber scrubber;  // the machine as it was set up
  winplat::clear_debug_output();
  fuzzsupport::WriteHostFile(fuzzsupport::Root().host("Windows/VL7700.ini"), data, size);

  std::u16string name;
  if (buttonlink::GetScannerName(u"VL7700", &name) && name.size() > 100)
    fuzzsupport::Broken("a display name longer than the lookup reads");
  buttonlink::Run(u"VL7700_btnl.exe VL7700 \"C:\\Program Files\\VELORN\\VL7700\\PushScan\\PushScanManager.exe\"");
  scrubber.Scrub();
  return 0;
}
