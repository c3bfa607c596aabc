// Move-only owners of Windows handles: one small type per handle kind, so that no handle is
// closed twice and every path closes it.
#pragma once

#include "base/UniqueHandle.h"

#include <windows.h>

struct FindHandleTraits {
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { FindClose(h); }
};
using TFindHandle = TUniqueHandle<HANDLE, FindHandleTraits>;

struct RegKeyTraits {
    static HKEY invalid() { return nullptr; }
    static void close(HKEY h) { RegCloseKey(h); }
};
using TRegKey = TUniqueHandle<HKEY, RegKeyTraits>;

struct GdiObjectTraits {
    static HGDIOBJ invalid() { return nullptr; }
    static void close(HGDIOBJ h) { DeleteObject(h); }
};
using TGdiObject = TUniqueHandle<HGDIOBJ, GdiObjectTraits>;

struct MemoryDCTraits {
    static HDC invalid() { return nullptr; }
    static void close(HDC h) { DeleteDC(h); }
};
using TMemoryDC = TUniqueHandle<HDC, MemoryDCTraits>;

struct FileHandleTraits {
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};
using TFileHandle = TUniqueHandle<HANDLE, FileHandleTraits>;

struct WindowTraits {
    static HWND invalid() { return nullptr; }
    static void close(HWND h) { DestroyWindow(h); }
};
using TOwnedWindow = TUniqueHandle<HWND, WindowTraits>;  // a window that its owner destroys
