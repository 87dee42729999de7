// Device interface sets: present interfaces of a class, the detail's size query and its checks.
#include <windows.h>
#include <objbase.h>
#include <setupapi.h>
#include <usbprint.h>
#include <winplat/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simprinter.h"

namespace {

// The text form of GUID_DEVINTERFACE_USBPRINT. The two must name the same class, or the staged
// interfaces would not turn up in Paths.
const char16_t kClass[] = u"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";

// Collects the device paths of the class for the given flags. On the way it puts every interface
// through the detail call's refusals before the call that succeeds, so each test using it repeats
// those checks.
std::vector<std::u16string> Paths(DWORD flags) {
  std::vector<std::u16string> out;
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, flags);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, i, &data); ++i) {
    EXPECT_TRUE(IsEqualGUID(data.InterfaceClassGuid, GUID_DEVINTERFACE_USBPRINT));
    DWORD needed = 0;
    // A query without a buffer has to fail and still report the size needed.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buf(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buf.data());
    detail->cbSize = sizeof *detail;
    // One byte too few is refused as well, with the structure size itself correct.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    detail->cbSize = static_cast<DWORD>(needed);  // the size of the whole buffer is the classic mistake
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    detail->cbSize = sizeof *detail;
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr));
    // Four bytes of cbSize, then the path with its zero in two-byte characters. The 25-character
    // path staged below needs 4 + 26 * 2 = 56 bytes.
    EXPECT_EQ(needed, 4 + (std::u16string(detail->DevicePath).size() + 1) * 2);
    out.push_back(detail->DevicePath);
  }
  // Tells a normal end of the list from a real failure. It must be read before the next call can
  // replace the last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  return out;
}

}  // namespace

TEST(SetupApi, PresentInterfacesOfAClass) {
  winplat::FreshRoot root;
  EXPECT_TRUE(Paths(DIGCF_PRESENT | DIGCF_DEVICEINTERFACE).empty());
  ASSERT_EQ(simprinter::stage_usb_interface(kClass, u"\\\\?\\usb#vid_1&pid_2#a#{c}", 1), 0);
  // The final false stages an interface that is not present: it is left out under DIGCF_PRESENT
  // and counted without that flag.
  ASSERT_EQ(simprinter::stage_usb_interface(kClass, u"\\\\?\\usb#vid_1&pid_2#b#{c}", 2, false), 0);
  EXPECT_EQ(Paths(DIGCF_PRESENT | DIGCF_DEVICEINTERFACE), std::vector<std::u16string>{u"\\\\?\\usb#vid_1&pid_2#a#{c}"});
  EXPECT_EQ(Paths(DIGCF_DEVICEINTERFACE).size(), 2u);
}

TEST(SetupApi, RefusesWhatItDoesNotKeep) {
  winplat::FreshRoot root;
  // Without DIGCF_DEVICEINTERFACE the call is refused, even for a valid class.
  EXPECT_EQ(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USBPRINT, nullptr, nullptr, DIGCF_DEVICEINTERFACE);
  SP_DEVICE_INTERFACE_DATA data{};
  // The size check comes before the lookup, so the error is about the buffer although the set is
  // empty.
  data.cbSize = sizeof data - 4;
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USBPRINT, 0, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(INVALID_HANDLE_VALUE));
}
