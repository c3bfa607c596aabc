// File search and version calls by wide names, on systems whose wide file functions work and
// on those where they are stubs: a start-up test decides once which form every wrapper calls.
#pragma once

#include <windows.h>

#include <string>

// True when the wide file search works here; written by InitUnicodeUtils only.
extern bool UnicodeApiAvailable;

// The start-up test: searches the Windows directory through the wide call. Runs once; later
// calls do nothing.
void InitUnicodeUtils();

// True when an entry of that name exists and is not a directory. Wildcards keep their meaning:
// the first match decides.
bool WideFileExists(const std::wstring& name);

// GetFileVersionInfoSize/GetFileVersionInfo by wide name, results passed on unchanged.
DWORD WideGetFileVersionInfoSize(LPCWSTR name, LPDWORD handle);
BOOL WideGetFileVersionInfo(LPCWSTR name, DWORD handle, DWORD length, LPVOID data);

// Wide text in the ANSI code page of the current thread's locale; characters the code page
// cannot hold become its best-fit or default character.
std::string WideToAnsi(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);
