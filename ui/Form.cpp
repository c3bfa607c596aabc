/*
 * Builds a form window from a TFormSpec and its controls from a table: CreateControls walks the
 * rows parent by parent and MakeControl picks the class for each kind. The form owns the control
 * objects through components_, while active_control_ is a bare window handle that may outlive its
 * window. Messages are offered to the child they concern first, then handled here or passed to
 * TWinControl.
 */
#include "ui/Form.h"

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/GroupBox.h"
#include "ui/Image32.h"
#include "ui/IntegerEdit.h"
#include "ui/Label.h"
#include "ui/TrackBar.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const wchar_t* kFormClass = L"SelkoraForm";
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

bool SameName(const wchar_t* a, const wchar_t* b)
{
    // A null parent stands for the form, so null matches only null; the check also keeps null out
    // of wstring_view, which would read through it.
    if (!a || !b) return a == b;
    return std::wstring_view(a) == b;
}

}  // namespace

TForm* TForm::FromHandle(HWND hwnd)
{
    if (!hwnd) return nullptr;
    wchar_t name[32] = {};
    // The class is checked before the user data is read as a pointer, because a window of another
    // class may keep something else there.
    if (!GetClassNameW(hwnd, name, 32) || std::wstring_view(name) != kFormClass) return nullptr;
    return dynamic_cast<TForm*>(reinterpret_cast<TWinControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
}

TForm::TForm(const TFormSpec& design) : font_(CreateFontFrom(design.font))
{
    RegisterOwnClass(kFormClass, 0, COLOR_BTNFACE);
    // The design gives the client area, so the outer size is worked out first and then centred: an
    // outer width of 406 on a 1920-pixel screen gives left = 757.
    RECT rect{0, 0, design.client_width, design.client_height};
    AdjustWindowRectEx(&rect, kFormStyle, FALSE, kFormExStyle);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    CreateOwnWindow(kFormClass, kFormExStyle, kFormStyle, design.caption, RECT{left, top, left + width, top + height},
                    Application().Handle());
    ShowProgramIcon();
    SetFont(static_cast<HFONT>(font_.get()));
    if (!Application().MainForm) Application().MainForm = this;
}

// The executable's first icon, in the caption and on the taskbar; shared icons belong to the
// system, so nothing is freed. Without one the system's default stays.
void TForm::ShowProgramIcon()
{
    const HINSTANCE module = GetModuleHandleW(nullptr);
    for (const auto& [kind, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
        const int size = GetSystemMetrics(metric);
        if (HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_SHARED))
            SendMessageW(Handle(), WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
    }
}

TForm::~TForm()
{
    OnDestroy = nullptr;  // the derived form is gone: nothing of it may run now
    if (Application().MainForm == this) Application().MainForm = nullptr;
}

void TForm::Show()
{
    ShowWindow(Handle(), SW_SHOW);
    UpdateWindow(Handle());
}

bool TForm::FocusActiveControl()
{
    const HWND control = active_control_;
    // Tested at each call, as the remembered control may have been destroyed, hidden or disabled
    // since; IsChild also rejects a handle that now belongs to a window elsewhere.
    const bool can_take_focus =
        control && IsChild(Handle(), control) && IsWindowVisible(control) && IsWindowEnabled(control);
    const HWND target = can_take_focus ? control : GetNextDlgTabItem(Handle(), nullptr, FALSE);
    if (!target) return false;
    SetFocus(target);
    return true;
}

LRESULT TForm::WndProc(UINT msg, WPARAM wparam, LPARAM lparam)
{
    LRESULT result = 0;
    if (ReflectToChild(msg, wparam, lparam, result)) return result;
    switch (msg) {
    case WM_ACTIVATEAPP:
        Application().ActivateChanged(wparam != 0);
        break;
    // Shown, or active again after a message box, a modal dialog or another program: the focus
    // goes back to the active control rather than to the form, as in a dialog box. A minimised
    // form is given the focus itself when it is restored, and passes it on.
    case WM_ACTIVATE:
        // Returning 0 skips the default handling, which would put the focus on the form itself.
        if (LOWORD(wparam) != WA_INACTIVE && !HIWORD(wparam) && FocusActiveControl()) return 0;
        break;
    case WM_SETFOCUS:
        if (FocusActiveControl()) return 0;
        break;
    case WM_DESTROY:
        // Windows destroys the child windows after the parent's WM_DESTROY, so the handler can
        // still read the controls.
        if (OnDestroy) OnDestroy(*this);
        if (Application().MainForm == this) PostQuitMessage(0);
        break;
    default:
        break;
    }
    return TWinControl::WndProc(msg, wparam, lparam);
}

void TForm::CreateControls(std::span<const TControlSpec> controls)
{
    // Siblings are made in their tab order: the order of creation is the order Tab walks.
    std::vector<const TControlSpec*> pending;
    for (const auto& design : controls) pending.push_back(&design);
    // One sort serves all parents, each picking out its own rows later: orders 2, -1, 0 become 0,
    // 2, -1, and equal orders keep their table order.
    std::stable_sort(pending.begin(), pending.end(), [](const TControlSpec* a, const TControlSpec* b) {
        const unsigned ta = static_cast<unsigned>(a->tab_order), tb = static_cast<unsigned>(b->tab_order);
        return ta < tb;  // -1 (no tab stop) sorts last
    });
    // A queue of parents that starts with the form; each group box made joins the end, so boxes
    // can be nested. Box names must be unique, or the rows under a repeated name would be made
    // twice.
    std::vector<const wchar_t*> parents{nullptr};
    // Indexed rather than iterated, as push_back in the loop may move the vector's storage.
    for (std::size_t next = 0; next < parents.size(); ++next) {
        const HWND parent_handle = parents[next] ? Component<TWinControl>(parents[next]).Handle() : Handle();
        for (const TControlSpec* design : pending) {
            if (!SameName(design->parent, parents[next])) continue;
            TWinControl& control = CreateControl(*design, parent_handle);
            if (design->bind) design->bind(*this, control);
            if (design->kind == TControlKind::GroupBox) parents.push_back(design->name);
        }
    }
}

TWinControl& TForm::CreateControl(const TControlSpec& design, HWND parent)
{
    components_.push_back(MakeControl(design, parent, static_cast<HFONT>(font_.get())));
    // The reference stays valid when components_ grows: the vector moves its pointers, not the
    // controls.
    return *components_.back();
}

std::unique_ptr<TWinControl> MakeControl(const TControlSpec& design, HWND parent, HFONT form_font)
{
    std::unique_ptr<TWinControl> control;
    // A new kind needs a case here, since the lines after the switch need a control to work on.
    switch (design.kind) {
    case TControlKind::GroupBox:
        control = std::make_unique<TGroupBox>(design, parent);
        break;
    case TControlKind::Button:
        control = std::make_unique<TButton>(design, parent);
        break;
    case TControlKind::Edit:
        control = std::make_unique<TEdit>(design, parent);
        break;
    case TControlKind::IntegerEdit:
        control = std::make_unique<TIntegerEdit>(design, parent);
        break;
    case TControlKind::TrackBar:
        control = std::make_unique<TTrackBar>(design, parent);
        break;
    case TControlKind::Label:
        control = std::make_unique<TLabel>(design, parent);
        break;
    case TControlKind::Image:
        control = std::make_unique<TImage32>(design, parent);
        break;
    }
    control->Name = design.name;
    control->ApplyFont(form_font, design.settings.bold, design.settings.underline);
    return control;
}
