// The description of one control of a form: what the form table holds and every control's
// constructor reads.
#pragma once

class TForm;
class TWinControl;

// Stores a control that a form has made where the form keeps it (Form.h's BindControl).
using TControlBinder = void (*)(TForm& form, TWinControl& control);

enum class TControlKind { GroupBox, Button, Edit, IntegerEdit, TrackBar, Label, Image };

// Settings of some kinds of control.
struct TControlSettings {
    bool bold = false, underline = false;  // labels and buttons
    bool read_only = false;                // integer edits
    int min = 0, max = 10, frequency = 1;  // track bars
};

// Positions are in the parent's client area, in pixels; controls of one parent are made in
// their tab order, which is the order Tab walks them.
struct TControlSpec {
    TControlKind kind;
    const wchar_t* name;
    const wchar_t* parent;  // nullptr: the form itself
    int left, top, width, height;
    const wchar_t* caption = L"";
    int tab_order = -1;  // -1: not in the tab order (labels)
    TControlSettings settings{};
    TControlBinder bind = nullptr;  // null: the form finds the control by name only

    constexpr TControlSpec BoundBy(TControlBinder binder) const
    {
        TControlSpec bound = *this;
        bound.bind = binder;
        return bound;
    }
};
