// A settings file's lines as an editor that rewrites line ends leaves them: each line end of a
// header without payload and of a closing line becomes lineEnd, the payloads stay as they are.
// Only every n-th such line end changes when every is n (a mix of line ends).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

inline std::string WithLineEnds(const std::string& sound, const std::string& lineEnd, size_t every = 1) {
  std::string out;
  size_t at = 0, line = 0;
  while (at < sound.size()) {
    const size_t gt = sound.find('>', at);
    if (sound[at] != '<' || gt == std::string::npos) return out + sound.substr(at);  // not a file of the writer's
    // The payload length from the header's ",len:" field (a closing line has none).
    const std::string header = sound.substr(at, gt + 1 - at);
    out += header;
    at = gt + 1;
    const size_t field = header.rfind(",len:");
    const long payload = field == std::string::npos ? 0 : std::strtol(header.c_str() + field + 5, nullptr, 10);
    if (payload > 0) {
      out.append(sound, at, static_cast<size_t>(payload));
      at += static_cast<size_t>(payload);
      continue;
    }
    if (at < sound.size() && sound[at] == '\n') {
      out += line++ % every == 0 ? lineEnd : "\n";
      ++at;
    }
  }
  return out;
}
