// Scoped device contexts and object selections: each gives back what it took on every path.
#pragma once

#include <windows.h>

// Each class takes a GDI resource in its constructor and gives it back in its destructor, with
// copying disabled so that one object makes one release. Declare a TSelectObject after its
// context: destruction runs in reverse order.
class TWindowDC {
public:
    explicit TWindowDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~TWindowDC() { ReleaseDC(hwnd_, dc_); }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

class TPaintDC {
public:
    explicit TPaintDC(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &paint_)) {}
    ~TPaintDC() { EndPaint(hwnd_, &paint_); }
    TPaintDC(const TPaintDC&) = delete;
    TPaintDC& operator=(const TPaintDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    // Must stay declared before dc_, whose initialiser has BeginPaint fill it; initialised later,
    // it would be zeroed again.
    PAINTSTRUCT paint_{};
    HDC dc_;
};

class TSelectObject {
public:
    TSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~TSelectObject() { SelectObject(dc_, old_); }
    TSelectObject(const TSelectObject&) = delete;
    TSelectObject& operator=(const TSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};
