// A form with a few controls for one test, made the way the program makes its window.
#pragma once

#include "ui/Application.h"
#include "ui/Form.h"

#include <initializer_list>
#include <vector>

class TestForm : public TForm {
public:
    explicit TestForm(std::initializer_list<TControlSpec> controls)
        : TForm(TFormSpec{L"Test", 400, 300, TFontSpec{}}), specs_(controls)
    {
        CreateControls(specs_);
        // Not the main form: closing it must not end the loop that a later test's error box runs.
        if (Application().MainForm == this) Application().MainForm = nullptr;
    }
    ~TestForm() override { DestroyHandle(); }

private:
    std::vector<TControlSpec> specs_;
};

inline void InitTestApplication()
{
    Application().Initialize();
    Application().Title = L"UiTest";
}
