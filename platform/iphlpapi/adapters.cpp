// GetAdaptersInfo over the host's network interfaces (or a substituted list, see
// winplat/netadapters.h).
#include <iphlpapi.h>
#include <winplat/netadapters.h>
#include <winplat/root.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace winplat {

namespace {

std::mutex g_source_mutex;
NetAdapterSource g_source;

std::string read_line(const std::string& path) {
  std::ifstream f(path);
  std::string s;
  std::getline(f, s);
  return s;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<BYTE> parse_mac(const std::string& text) {
  std::vector<BYTE> out;
  unsigned v = 0;
  int digits = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d >= 0) {
      v = v * 16 + static_cast<unsigned>(d);
      ++digits;
    } else if (c == ':') {
      if (digits) out.push_back(static_cast<BYTE>(v));
      v = 0, digits = 0;
    }
  }
  if (digits) out.push_back(static_cast<BYTE>(v));
  return out;
}

std::string describe(const std::string& name, UINT type) {
  if (name.rfind("vmnet", 0) == 0) return "VMware Virtual Ethernet Adapter for " + name;
  if (name.rfind("bnep", 0) == 0) return "Bluetooth Device (Personal Area Network) (" + name + ")";
  if (type == IF_TYPE_IEEE80211) return "Wireless Network Adapter (" + name + ")";
  if (type == MIB_IF_TYPE_ETHERNET) return "Ethernet Adapter (" + name + ")";
  return "Network Adapter (" + name + ")";
}

}  // namespace

// What the host's link record of an interface says: its index, its hardware type (the ARP type
// /sys/class/net/<name>/type shows) and its hardware address. The interface list carries one for
// each interface, so that a listing costs no file reads and no sockets per interface.
struct LinkInfo {
  std::string name;
  DWORD index = 0;
  unsigned hatype = 0;
  std::vector<BYTE> address;
};

std::vector<NetAdapter> host_net_adapters() {
  std::vector<NetAdapter> list;
  struct ifaddrs* ifa = nullptr;
  if (::getifaddrs(&ifa) != 0) return list;
  std::vector<LinkInfo> links;
  for (struct ifaddrs* p = ifa; p; p = p->ifa_next) {
    if (!p->ifa_name || !p->ifa_addr || p->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(p->ifa_addr);
    LinkInfo l;
    l.name = p->ifa_name;
    l.index = static_cast<DWORD>(ll->sll_ifindex);
    l.hatype = ll->sll_hatype;
    const size_t length = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
    l.address.assign(ll->sll_addr, ll->sll_addr + length);
    links.push_back(std::move(l));
  }
  for (struct ifaddrs* p = ifa; p; p = p->ifa_next) {
    if (!p->ifa_name || (p->ifa_flags & IFF_LOOPBACK)) continue;
    std::string name = p->ifa_name;
    auto it = std::find_if(list.begin(), list.end(), [&](const NetAdapter& a) { return a.name == name; });
    if (it == list.end()) {
      NetAdapter a;
      a.name = name;
      const std::string sys = "/sys/class/net/" + name;
      const auto link = std::find_if(links.begin(), links.end(), [&](const LinkInfo& l) { return l.name == name; });
      std::string arp;
      if (link != links.end()) {
        a.index = link->index;
        arp = std::to_string(link->hatype);
        a.address = link->address;
      } else {
        a.index = ::if_nametoindex(name.c_str());
        arp = read_line(sys + "/type");
        a.address = parse_mac(read_line(sys + "/address"));
      }
      if (exists(sys + "/wireless") || exists(sys + "/phy80211"))
        a.type = IF_TYPE_IEEE80211;
      else if (arp == "1")
        a.type = MIB_IF_TYPE_ETHERNET;
      else if (arp == "512")
        a.type = MIB_IF_TYPE_PPP;
      else
        a.type = MIB_IF_TYPE_OTHER;
      a.description = describe(name, a.type);
      list.push_back(a);
      it = list.end() - 1;
    }
    if (p->ifa_addr && p->ifa_addr->sa_family == AF_INET && it->ip == "0.0.0.0") {
      char buf[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr, buf, sizeof buf);
      it->ip = buf;
      if (p->ifa_netmask) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(p->ifa_netmask)->sin_addr, buf, sizeof buf);
        it->mask = buf;
      }
    }
  }
  ::freeifaddrs(ifa);
  std::sort(list.begin(), list.end(), [](const NetAdapter& a, const NetAdapter& b) { return a.index < b.index; });
  return list;
}

void set_net_adapter_source(NetAdapterSource source) {
  std::lock_guard<std::mutex> lock(g_source_mutex);
  g_source = std::move(source);
}

std::vector<NetAdapter> staged_net_adapters(const std::string& text) {
  std::vector<NetAdapter> list;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    start = end + 1;
    const size_t c1 = entry.find(','), c2 = c1 == std::string::npos ? c1 : entry.find(',', c1 + 1);
    if (c2 == std::string::npos) continue;
    NetAdapter a;
    char* stop = nullptr;
    const std::string type = entry.substr(0, c1);
    a.type = static_cast<UINT>(std::strtoul(type.c_str(), &stop, 10));
    if (type.empty() || *stop) continue;
    std::string mac = entry.substr(c1 + 1, c2 - c1 - 1);
    std::replace(mac.begin(), mac.end(), '-', ':');
    a.address = parse_mac(mac);
    if (a.address.size() > MAX_ADAPTER_ADDRESS_LENGTH) a.address.resize(MAX_ADAPTER_ADDRESS_LENGTH);
    a.description = entry.substr(c2 + 1);
    a.index = static_cast<DWORD>(list.size() + 1);
    a.name = "staged" + std::to_string(a.index);
    list.push_back(std::move(a));
  }
  return list;
}

static std::vector<NetAdapter> current_adapters() {
  NetAdapterSource source;
  {
    std::lock_guard<std::mutex> lock(g_source_mutex);
    source = g_source;
  }
  if (source) return source();
  // A machine whose adapters are staged never shows the host's.
  const std::string staged = root_setting(kStagedAdaptersSetting, "\x01");
  if (staged != "\x01") return staged_net_adapters(staged);
  return host_net_adapters();
}

}  // namespace winplat

namespace {

void put_text(char* dst, size_t cap, const std::string& s) {
  size_t n = std::min(s.size(), cap - 1);
  memcpy(dst, s.data(), n);
  dst[n] = 0;
}

void put_addr(IP_ADDR_STRING& a, const std::string& ip, const std::string& mask) {
  put_text(a.IpAddress.String, sizeof a.IpAddress.String, ip);
  put_text(a.IpMask.String, sizeof a.IpMask.String, mask);
}

}  // namespace

EXTERN_C ULONG WINAPI GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer) {
  if (!SizePointer) return ERROR_INVALID_PARAMETER;
  const std::vector<winplat::NetAdapter> list = winplat::current_adapters();
  if (list.empty()) return ERROR_NO_DATA;
  const uint64_t needed = static_cast<uint64_t>(list.size()) * sizeof(IP_ADAPTER_INFO);
  if (needed > 0xFFFFFFFFull) return ERROR_NOT_ENOUGH_MEMORY;
  if (!AdapterInfo || *SizePointer < needed) {
    *SizePointer = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  memset(AdapterInfo, 0, static_cast<size_t>(needed));
  for (size_t i = 0; i < list.size(); ++i) {
    const winplat::NetAdapter& a = list[i];
    IP_ADAPTER_INFO& e = AdapterInfo[i];
    e.Next = (i + 1 < list.size()) ? &AdapterInfo[i + 1] : nullptr;
    e.ComboIndex = a.index;
    e.Index = a.index;
    put_text(e.AdapterName, sizeof e.AdapterName, a.name);
    put_text(e.Description, sizeof e.Description, a.description);
    e.AddressLength = static_cast<UINT>(std::min<size_t>(a.address.size(), MAX_ADAPTER_ADDRESS_LENGTH));
    if (e.AddressLength) memcpy(e.Address, a.address.data(), e.AddressLength);
    e.Type = a.type;
    e.DhcpEnabled = 0;
    put_addr(e.IpAddressList, a.ip, a.mask);
    put_addr(e.GatewayList, "0.0.0.0", "0.0.0.0");
    put_addr(e.DhcpServer, "", "");
    put_addr(e.PrimaryWinsServer, "", "");
    put_addr(e.SecondaryWinsServer, "", "");
  }
  return ERROR_SUCCESS;
}
