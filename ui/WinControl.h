// The window base of every control: one C++ object per window, found from its HWND, with the
// notifications that a child sends its parent reflected back to the child's own object.
#pragma once

#include "ui/Component.h"
#include "windows/WinHandle.h"

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

// Reflected notifications arrive at the child as kReflectBase + the original message.
inline constexpr UINT kReflectBase = WM_USER + 0x1C00;

struct TControlSpec;

struct TFontSpec {
    const wchar_t* name = L"MS Sans Serif";
    int height = 11;  // character height in pixels
    bool bold = false;
    bool underline = false;
};
TGdiObject CreateFontFrom(const TFontSpec& design);

// Where an error that escapes a handler of a control goes: the application installs its
// reporter at start-up. Until then, the error's text goes to the debugger's output.
using TErrorHandler = std::function<void(std::exception_ptr)>;
void SetErrorHandler(TErrorHandler handler);

class TWinControl : public TComponent {
public:
    ~TWinControl() override;

    // The top-level window of ours that holds `hwnd` and whose keys go to the dialog manager
    // (Tab and the arrow keys walk its controls), or null.
    static HWND KeyboardRoot(HWND hwnd);

    HWND Handle() const { return handle_; }

    std::wstring Text() const;
    void SetText(const std::wstring& text);

    // Position and size in the parent's client area.
    RECT BoundsRect() const;
    void SetFont(HFONT font);
    HFONT Font() const;
    // The form's font, or a bold or underlined copy of it owned by this control.
    void ApplyFont(HFONT form_font, bool bold, bool underline);

    // Destroys the window now, with every message of its destruction going to this object;
    // a derived class whose handlers use its own members calls it from its destructor.
    void DestroyHandle();

protected:
    TWinControl() = default;

    // A window of one of our own classes (registered by RegisterOwnClass): the object is bound
    // on WM_NCCREATE from lpCreateParams.
    void CreateOwnWindow(const wchar_t* class_name, DWORD ex_style, DWORD style, const std::wstring& text,
                         const RECT& bounds, HWND parent);
    // A standard control, subclassed with this object as reference data.
    void CreateStandardWindow(const wchar_t* class_name, DWORD ex_style, DWORD style, const std::wstring& text,
                              const RECT& bounds, HWND parent);
    static void RegisterOwnClass(const wchar_t* class_name, UINT class_style, int background_colour);
    // Where a control of the form table goes in its parent's client area.
    static RECT BoundsOf(const TControlSpec& design);

    // Every message of the window; the default is the system's handling.
    virtual LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam);

    // A notification that this control sent its parent (WM_COMMAND, WM_HSCROLL, WM_NOTIFY).
    virtual bool Notified(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);

    // For containers: hands a child's notification back to the child. True when it was one.
    static bool ReflectToChild(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);

    // Draws a window of our own classes, on WM_PAINT and WM_PRINTCLIENT.
    virtual void Paint(HDC) {}

    // After a font change: controls that size themselves to their text do it here.
    virtual void FontApplied() {}

    // On a top-level window of ours: `control`, one of its descendants, has taken the focus.
    virtual void ControlFocused(HWND /*control*/) {}

    TGdiObject own_font_;  // set when the control's font differs from its form's

private:
    static LRESULT CALLBACK OwnClassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR ref);
    // The object of a window of our own classes, or null.
    static TWinControl* FromOwnWindow(HWND hwnd);
    LRESULT Dispatch(UINT msg, WPARAM wparam, LPARAM lparam);
    void Detach();

    HWND handle_ = nullptr;
    bool subclassed_ = false;
    HFONT font_handle_ = nullptr;  // WM_SETFONT of our own window classes
};
