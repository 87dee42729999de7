// The entry point of a program written on the class library: its application object runs.
#include <afxwin.h>

EXTERN_C int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow) {
  return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}

int main() {
  return wWinMain(GetModuleHandleW(nullptr), nullptr, AfxCommandTail(GetCommandLineW()), SW_SHOWDEFAULT);
}
