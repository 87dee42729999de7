// The printer driver's package as the machine installs it: its setup information file (INF), which
// Windows' driver store publishes in the INF folder of the Windows directory as "oem<N>.inf" (N the
// lowest number no published file has), unchanged. The file names the maker's models section
// "Tavrel" with the driver's model in it, and its DriverVer line gives the package's date and
// version ("mm/dd/yyyy,w.x.y.z"), the version that the driver's About page shows.
#pragma once

namespace driverpackage {

inline constexpr char kVersion[] = "1.0.0.0";

// The INF text around the DriverVer value: the date, a comma and kVersion go between the two.
inline constexpr char kInfHead[] =
    "; rc8800.inf: the Tavrel RC8800 Series printer driver package\r\n"
    "\r\n"
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "Class=Printer\r\n"
    "ClassGuid={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n"
    "Provider=%Tavrel%\r\n"
    "DriverVer=";
inline constexpr char kDate[] = "12/01/2026";
inline constexpr char kInfTail[] =
    "\r\n"
    "CatalogFile=rc8800.cat\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Tavrel%=Tavrel,NTamd64\r\n"
    "\r\n"
    "[Tavrel]\r\n"
    "Tavrel RC8800 Series=RC8800,USBPRINT\\TavrelRC8800_Series\r\n"
    "\r\n"
    "[Tavrel.NTamd64]\r\n"
    "Tavrel RC8800 Series=RC8800,USBPRINT\\TavrelRC8800_Series\r\n"
    "\r\n"
    "[RC8800]\r\n"
    "CopyFiles=RC8800.Files\r\n"
    "DriverFile=RC8800drv.dll\r\n"
    "DataFile=RC8800drv.dll\r\n"
    "ConfigFile=rc8800UI.dll\r\n"
    "\r\n"
    "[RC8800.Files]\r\n"
    "RC8800drv.dll\r\n"
    "RC8800RDR.DLL\r\n"
    "RC8800CMS.dll\r\n"
    "rc8800UI.dll\r\n"
    "rc8800gdiuienus.dll\r\n"
    "rc8800gdiuifr.dll\r\n"
    "rc8800gdiuiar.dll\r\n"
    "rc8800gdiuiResBmp.dll\r\n"
    "\r\n"
    "[DestinationDirs]\r\n"
    "DefaultDestDir=66000\r\n"
    "\r\n"
    "[Strings]\r\n"
    "Tavrel=\"Tavrel\"\r\n";

}  // namespace driverpackage
