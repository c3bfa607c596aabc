// A top-level form: fixed single border, system menu and minimise box, button-face colour,
// centred on the screen, with its controls made from a table that describes them.
#pragma once

#include "ui/ControlTable.h"
#include "ui/WinControl.h"

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct TFormSpec {
    const wchar_t* caption;
    int client_width, client_height;
    TFontSpec font;
};

class TForm : public TWinControl {
public:
    explicit TForm(const TFormSpec& design);
    ~TForm() override;

    // The form of ours that owns this top-level window, or null.
    static TForm* FromHandle(HWND hwnd);

    void Show();
    void Close() { DestroyHandle(); }

    // Gives the focus to the active control: the control that last had it, or the first tab
    // stop when there is none yet or it can no longer take the focus. False when the form has
    // no control that can take it.
    bool FocusActiveControl();

    TNotifyEvent OnDestroy;

    // Makes every control of the description, children after their parent, and stores each
    // where its row's binder says.
    void CreateControls(std::span<const TControlSpec> controls);

    // A control made by CreateControls, by name and kind.
    template <typename T>
    T& Component(const std::wstring& name) const
    {
        for (const auto& component : components_)
            if (component->Name == name)
                if (auto* typed = dynamic_cast<T*>(component.get())) return *typed;
        throw std::logic_error("form has no control of that name and kind");
    }

protected:
    LRESULT WndProc(UINT msg, WPARAM wparam, LPARAM lparam) override;
    void ControlFocused(HWND control) override { active_control_ = control; }

private:
    TWinControl& CreateControl(const TControlSpec& design, HWND parent);
    void ShowProgramIcon();

    TGdiObject font_;
    std::vector<std::unique_ptr<TWinControl>> components_;
    HWND active_control_ = nullptr;
};

// The binder of a control table's row for the member `Member` (a `TControl* TSomeForm::*`):
// the made control goes into that member, and a control of another kind fails at once.
template <auto Member>
void BindControl(TForm& form, TWinControl& control)
{
    [&]<class TSomeForm, class TControl>(TControl* TSomeForm::*member) {
        dynamic_cast<TSomeForm&>(form).*member = &dynamic_cast<TControl&>(control);
    }(Member);
}

// Makes the control of `design` inside `parent`; used by forms and by tests of single controls.
std::unique_ptr<TWinControl> MakeControl(const TControlSpec& design, HWND parent, HFONT form_font);
