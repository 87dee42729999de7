// The decision of a network installation's marker (net_install.dat), apart from the window so
// that it can be checked on its own.
#include "mainuidlg.h"

std::u16string NetInstallMarkerUpdate(const std::u16string& marker, const std::u16string& stamp, char16_t own) {
  if (marker.empty() || marker.substr(1) != stamp) return own + stamp;
  const char16_t applied = marker[0];
  if (applied == own || applied == u'D') return {};
  return u'D' + stamp;
}
