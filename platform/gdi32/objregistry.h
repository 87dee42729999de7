// The engine's objects a driver is handed (PATHOBJ, CLIPOBJ, BRUSHOBJ, XLATEOBJ, FONTOBJ,
// STROBJ) are the first member of a larger record of the engine's own; each kind keeps a map from
// the handed-out object to its record, so that the engine services can find it again and refuse
// an object they did not make.
#pragma once

#include <mutex>
#include <unordered_map>

namespace gdi {

template <class T, class Impl>
class ObjectRegistry {
 public:
  void add(const T* k, Impl* v) {
    std::lock_guard<std::mutex> g(m_);
    map_[k] = v;
  }
  void remove(const T* k) {
    std::lock_guard<std::mutex> g(m_);
    map_.erase(k);
  }
  Impl* find(const T* k) {
    if (!k) return nullptr;
    std::lock_guard<std::mutex> g(m_);
    auto it = map_.find(k);
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  std::mutex m_;
  std::unordered_map<const T*, Impl*> map_;
};

}  // namespace gdi
