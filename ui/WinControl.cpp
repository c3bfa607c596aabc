/*
 * Ties a window to its C++ object and routes its messages. OwnClassProc finds the object in
 * GWLP_USERDATA, SubclassProc receives it as reference data, and both pass the message to
 * Dispatch. Dispatch takes out reflected notifications, reports focus changes to the top-level
 * window and catches exceptions; the rest goes to WndProc and from there to DefaultProc. The flag
 * subclassed_ tells the two kinds of window apart throughout, and handle_ is null before creation
 * and after Detach, when the text, font and bounds methods do nothing or return empty values.
 */
#include "ui/WinControl.h"

#include "base/Errors.h"
#include "ui/ControlTable.h"
#include "ui/DeviceContext.h"
#include "windows/WideText.h"

#include <commctrl.h>

namespace {

TErrorHandler error_handler;

// Without an installed handler the exception is rethrown here just to learn its type: a
// std::exception gives its text, anything else a fixed message.
void ReportError(std::exception_ptr error)
{
    if (error_handler) {
        error_handler(std::move(error));
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        OutputDebugStringA(e.what());
    } catch (...) {
        OutputDebugStringA("Unknown error");
    }
}

}  // namespace

void SetErrorHandler(TErrorHandler handler)
{
    error_handler = std::move(handler);
}

TGdiObject CreateFontFrom(const TFontSpec& design)
{
    // The minus sign asks for a character height; a positive number would be taken as the cell
    // height, which includes internal leading. A design height of 11 is passed as -11.
    return TGdiObject(CreateFontW(-design.height, 0, 0, 0, design.bold ? FW_BOLD : FW_NORMAL, FALSE,
                                  design.underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, design.name));
}

TWinControl::~TWinControl()
{
    if (!handle_) return;
    // Detach clears handle_, so the handle is copied first. The member own_font_ is destroyed
    // after this body, when the window that used it no longer exists.
    const HWND hwnd = handle_;
    // The derived object is gone already: stop routing messages to it first.
    Detach();
    DestroyWindow(hwnd);
}

void TWinControl::DestroyHandle()
{
    if (handle_) DestroyWindow(handle_);  // WM_NCDESTROY unbinds the object
}

void TWinControl::Detach()
{
    if (!handle_) return;
    // The procedure and the id 1 must match those given to SetWindowSubclass, or the subclass
    // would stay installed with a pointer to this object.
    if (subclassed_)
        RemoveWindowSubclass(handle_, SubclassProc, 1);
    else
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    handle_ = nullptr;
}

std::wstring TWinControl::Text() const
{
    if (!handle_) return {};
    // The extra character makes room for the terminator that GetWindowTextW writes. The length
    // call may report more than the text has, so the string is then cut to the number of
    // characters really copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TWinControl::SetText(const std::wstring& text)
{
    if (handle_) SetWindowTextW(handle_, text.c_str());
}

RECT TWinControl::BoundsRect() const
{
    RECT rect{};
    if (!handle_) return rect;
    GetWindowRect(handle_, &rect);
    // The rectangle is converted as two points from screen to client coordinates. A window without
    // a parent keeps its screen coordinates.
    if (const HWND parent = GetParent(handle_))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void TWinControl::SetFont(HFONT font)
{
    if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

HFONT TWinControl::Font() const
{
    return handle_ ? reinterpret_cast<HFONT>(SendMessageW(handle_, WM_GETFONT, 0, 0)) : nullptr;
}

void TWinControl::ApplyFont(HFONT form_font, bool bold, bool underline)
{
    HFONT font = form_font;
    if (bold || underline) {
        // The form's font is read back as a description, so the copy differs from it in weight and
        // underline only.
        LOGFONTW log{};
        GetObjectW(form_font, sizeof log, &log);
        if (bold) log.lfWeight = FW_BOLD;
        if (underline) log.lfUnderline = TRUE;
        own_font_.reset(CreateFontIndirectW(&log));
        font = static_cast<HFONT>(own_font_.get());
    }
    SetFont(font);
    FontApplied();
}

HWND TWinControl::KeyboardRoot(HWND hwnd)
{
    const HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    if (!FromOwnWindow(root)) return nullptr;
    // The dialog manager walks into child windows by WS_EX_CONTROLPARENT, so a top-level window
    // without that style yields null.
    return GetWindowLongPtrW(root, GWL_EXSTYLE) & WS_EX_CONTROLPARENT ? root : nullptr;
}

TWinControl* TWinControl::FromOwnWindow(HWND hwnd)
{
    // GWLP_USERDATA of a foreign window may hold anything, so the class procedure is compared
    // before the value is taken as an object. Standard controls fail this test too, since
    // subclassing leaves their class procedure unchanged.
    if (!hwnd || GetClassLongPtrW(hwnd, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(OwnClassProc)) return nullptr;
    return reinterpret_cast<TWinControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void TWinControl::RegisterOwnClass(const wchar_t* class_name, UINT class_style, int background_colour)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A class is registered once per name: later calls return here, and the style and colour of
    // the first call stay in force.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), class_name, &wc)) return;
    wc.style = class_style;
    wc.lpfnWndProc = OwnClassProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A negative colour means no background brush, so the system does not erase the window before
    // it is painted.
    wc.hbrBackground = background_colour < 0 ? nullptr : GetSysColorBrush(background_colour);
    wc.lpszClassName = class_name;
    RegisterClassExW(&wc);
}

void TWinControl::CreateOwnWindow(const wchar_t* class_name, DWORD ex_style, DWORD style, const std::wstring& text,
                                  const RECT& bounds, HWND parent)
{
    CreateWindowExW(ex_style, class_name, text.c_str(), style, bounds.left, bounds.top, bounds.right - bounds.left,
                    bounds.bottom - bounds.top, parent, nullptr, GetModuleHandleW(nullptr), this);
    // handle_ is tested instead of the return value: WM_NCCREATE sets it during the call, and
    // WM_NCDESTROY clears it again if the window is destroyed before creation ends.
    if (!handle_) throw Exception("Cannot create a window of class " + WideToUtf8(class_name));
}

RECT TWinControl::BoundsOf(const TControlSpec& design)
{
    return RECT{design.left, design.top, design.left + design.width, design.top + design.height};
}

void TWinControl::CreateStandardWindow(const wchar_t* class_name, DWORD ex_style, DWORD style, const std::wstring& text,
                                       const RECT& bounds, HWND parent)
{
    const HWND hwnd =
        CreateWindowExW(ex_style, class_name, text.c_str(), style, bounds.left, bounds.top, bounds.right - bounds.left,
                        bounds.bottom - bounds.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) throw Exception("Cannot create a window of class " + WideToUtf8(class_name));
    // The object is bound only after CreateWindowExW returns, so the messages sent during
    // creation, WM_CREATE among them, never reach its WndProc. This differs from CreateOwnWindow.
    handle_ = hwnd;
    subclassed_ = true;
    SetWindowSubclass(hwnd, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK TWinControl::OwnClassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    auto* self = reinterpret_cast<TWinControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->handle_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Some windows receive messages such as WM_GETMINMAXINFO before WM_NCCREATE, when no object is
    // bound yet.
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    const LRESULT result = self->Dispatch(msg, wparam, lparam);
    // WM_NCDESTROY is the last message of a window. Detaching comes after Dispatch because
    // DefaultProc still needs handle_ to pass the message on.
    if (msg == WM_NCDESTROY) self->Detach();
    return result;
}

LRESULT CALLBACK TWinControl::SubclassProc(HWND, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR ref)
{
    auto* self = reinterpret_cast<TWinControl*>(ref);
    const LRESULT result = self->Dispatch(msg, wparam, lparam);
    if (msg == WM_NCDESTROY) self->Detach();
    return result;
}

LRESULT TWinControl::Dispatch(UINT msg, WPARAM wparam, LPARAM lparam)
{
    // No C++ exception may cross the system's code: an error that escapes a handler goes to
    // the application, which reports it, and the message counts as handled.
    try {
        // For example, WM_HSCROLL (0x114) comes back from the parent as 0x2114, and Notified sees
        // 0x114 again. The message ends here whatever Notified returns; the parent's answer is
        // what it wrote to result, otherwise 0.
        if (msg == kReflectBase + WM_COMMAND || msg == kReflectBase + WM_HSCROLL || msg == kReflectBase + WM_VSCROLL ||
            msg == kReflectBase + WM_NOTIFY) {
            LRESULT result = 0;
            Notified(msg - kReflectBase, wparam, lparam, result);
            return result;
        }
        if (msg == WM_SETFOCUS) {
            // The top-level window remembers which of its controls the user was in.
            TWinControl* root = FromOwnWindow(GetAncestor(handle_, GA_ROOT));
            if (root && root != this) root->ControlFocused(handle_);
        }
        return WndProc(msg, wparam, lparam);
    } catch (...) {
        ReportError(std::current_exception());
        return 0;
    }
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (!subclassed_ && msg == WM_SETFONT) {
        // DefWindowProcW does not store a font for a window, so our own classes keep the handle
        // for WM_GETFONT. The low word of lparam says whether to redraw at once.
        font_handle_ = reinterpret_cast<HFONT>(wparam);
        if (LOWORD(lparam)) InvalidateRect(handle_, nullptr, TRUE);
        return 0;
    }
    if (!subclassed_ && msg == WM_GETFONT) return reinterpret_cast<LRESULT>(font_handle_);
    if (!subclassed_ && msg == WM_PAINT) {
        const TPaintDC dc(handle_);
        Paint(dc.get());
        return 0;
    }
    if (!subclassed_ && msg == WM_PRINTCLIENT) {
        // The caller supplies the device context in wparam, so no BeginPaint is involved here.
        Paint(reinterpret_cast<HDC>(wparam));
        return 0;
    }
    return DefaultProc(msg, wparam, lparam);
}

LRESULT TWinControl::DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (subclassed_) return DefSubclassProc(handle_, msg, wparam, lparam);
    return DefWindowProcW(handle_, msg, wparam, lparam);
}

bool TWinControl::Notified(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

bool TWinControl::ReflectToChild(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result)
{
    HWND child = nullptr;
    switch (msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
        child = reinterpret_cast<HWND>(lparam);
        break;
    case WM_NOTIFY:
        // WM_NOTIFY names its sender inside the NMHDR structure, while the other three carry the
        // window handle in lparam. SendMessageW returns only after the child has handled the
        // message, so the structure remains valid throughout.
        child = reinterpret_cast<const NMHDR*>(lparam)->hwndFrom;
        break;
    default:
        return false;
    }
    if (!child) return false;  // menus, accelerators and IDOK from the dialog manager
    result = SendMessageW(child, kReflectBase + msg, wparam, lparam);
    return true;
}
