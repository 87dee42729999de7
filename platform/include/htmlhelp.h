// HTML Help (hhctrl.ocx): the calls the system makes to show its help, as the public Windows
// documentation gives them. Without a screen each call is recorded for the test user
// (winplat/testuser.h) and answered.
#pragma once

#include <windows.h>

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_SET_WIN_TYPE 0x0004
#define HH_GET_WIN_TYPE 0x0005
#define HH_GET_WIN_HANDLE 0x0006
#define HH_DISPLAY_TEXT_POPUP 0x000E
#define HH_KEYWORD_LOOKUP 0x000D
#define HH_HELP_CONTEXT 0x000F
#define HH_TP_HELP_CONTEXTMENU 0x0010
#define HH_TP_HELP_WM_HELP 0x0011
#define HH_CLOSE_ALL 0x0012
#define HH_ALINK_LOOKUP 0x0013
#define HH_INITIALIZE 0x001C
#define HH_UNINITIALIZE 0x001D

// Opens the help file pszFile (a path, optionally followed by "::" and a topic inside it) as
// uCommand asks, dwData carrying the command's argument (the context number for
// HH_HELP_CONTEXT, a topic name or 0 for HH_DISPLAY_TOPIC). Returns the help window for the
// commands that show help, or NULL when the file does not exist; NULL for the others.
// HH_INITIALIZE writes a cookie to the DWORD dwData points at.
EXTERN_C HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
typedef HWND(WINAPI* PFN_HtmlHelpW)(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
#define HtmlHelp HtmlHelpW
