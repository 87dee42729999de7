// The network adapters that GetAdaptersInfo reports: read from the host's interfaces, or from a
// list that a test substitutes so that no test depends on the machine it runs on.
#pragma once

#include <windef.h>

#include <functional>
#include <string>
#include <vector>

namespace winplat {

struct NetAdapter {
  std::string name;            // AdapterName (the host's interface name, "eth0")
  std::string description;     // Description
  UINT type = 6;               // MIB_IF_TYPE_ETHERNET, IF_TYPE_IEEE80211, MIB_IF_TYPE_OTHER, ...
  std::vector<BYTE> address;   // hardware address; more than 8 bytes are cut to 8
  DWORD index = 0;             // interface index
  std::string ip = "0.0.0.0";  // first IPv4 address and its mask, dotted
  std::string mask = "0.0.0.0";
};

// The host's interfaces in index order, without loopback: type 71 for wireless interfaces, 6 for
// other Ethernet-framed ones, 23 for PPP, 1 otherwise. Linux has no adapter descriptions, so the
// description names the kind of adapter and the interface ("Ethernet Adapter (eth0)"; VMware and
// Bluetooth network interfaces say so, as their Windows drivers do).
std::vector<NetAdapter> host_net_adapters();

// The machine setting (machine.cfg of the root) that stages the adapters every process of the
// root sees in place of the host's: entries "type,address,description" separated by ";", the
// address as hexadecimal bytes separated by "-" or ":" ("6,00-1A-2B-3C-4D-5E,Ethernet Adapter").
// Entries without two commas or with a type that is not a number are skipped; an empty value
// stages no adapter at all. A process's own substitution (below) comes first.
inline constexpr const char* kStagedAdaptersSetting = "NetworkAdapters";
std::vector<NetAdapter> staged_net_adapters(const std::string& text);

// Replaces the adapter list of this process: GetAdaptersInfo calls source at every call (so a
// test can count calls or change the list between them). An empty function restores the host's.
using NetAdapterSource = std::function<std::vector<NetAdapter>()>;
void set_net_adapter_source(NetAdapterSource source);

}  // namespace winplat
