/*
 * Drives the controls through their setters and through the window messages a user's input would
 * cause, then compares text, value, position and event counts. Each fixture test builds its own
 * TestForm from a list of specs, looks the controls up by name and lets the form's destructor
 * destroy the windows. Handlers count into locals by reference, and SendMessageW returns after
 * they have run, so a count can be read straight away. Parsing is tested without a window.
 */
#include "tests/ui/TestForm.h"
#include "ui/Button.h"
#include "ui/GroupBox.h"
#include "ui/IntegerEdit.h"
#include "ui/Label.h"
#include "ui/TrackBar.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(IntegerEdit, ParseIntegerTakesWhat32BitsHoldAndNothingElse)
{
    // Leading blanks and a plus sign are accepted, trailing blanks are not. The optional keeps a
    // valid 0 apart from text that is no number. The lowest value is written as -2147483647 - 1
    // because 2147483648 doesn't fit an int before the minus is applied.
    const struct {
        const wchar_t* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {L"0", 0},
        {L"-5", -5},
        {L"+7", 7},
        {L"  12", 12},
        {L"2147483647", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        {L"", std::nullopt},
        {L"-", std::nullopt},
        {L"12 ", std::nullopt},
        {L"1e3", std::nullopt},
        {L"abc", std::nullopt},
        {L"2147483648", std::nullopt},
        {L"-2147483649", std::nullopt},
        {L"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInteger(c.text), c.value) << std::string(c.text, c.text + wcslen(c.text));
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override { InitTestApplication(); }
};

TEST_F(Controls, IntegerEditTakesDigitsAndALeadingMinusAndSwallowsEnter)
{
    TestForm form({{TControlKind::IntegerEdit, L"edit", nullptr, 0, 0, 60, 21, L"", 0},
                   {TControlKind::IntegerEdit, L"shown", nullptr, 0, 30, 60, 21, L"", 1, {.read_only = true}}});
    auto& edit = form.Component<TIntegerEdit>(L"edit");
    auto& shown = form.Component<TIntegerEdit>(L"shown");
    EXPECT_EQ(edit.Text(), L"0");  // Value 0 written at creation
    EXPECT_TRUE(GetWindowLongPtrW(edit.Handle(), GWL_STYLE) & ES_RIGHT);

    edit.SetText(L"");
    // Typed into an empty box: 1 goes in, the minus is refused because the caret is no longer at
    // the start, 2 goes in, the letter and Enter are dropped, 3 goes in and the dot is dropped,
    // which leaves 123.
    for (const wchar_t c : std::wstring(L"1-2a\r3.")) SendMessageW(edit.Handle(), WM_CHAR, c, 0);
    EXPECT_EQ(edit.Text(), L"123");
    // With the caret at the start the first minus is taken. It moves the caret to 1, so the second
    // one is refused.
    SendMessageW(edit.Handle(), EM_SETSEL, 0, 0);
    SendMessageW(edit.Handle(), WM_CHAR, L'-', 0);
    SendMessageW(edit.Handle(), WM_CHAR, L'-', 0);
    EXPECT_EQ(edit.Text(), L"-123");
    EXPECT_EQ(edit.Value(), -123);

    edit.SetValue(-2147483647 - 1);
    EXPECT_EQ(edit.Text(), L"-2147483648");
    edit.SetText(L"junk");  // set directly, the text stands as it is; its value is 0
    EXPECT_EQ(edit.Text(), L"junk");
    EXPECT_EQ(edit.Value(), 0);

    // The control is read-only, so the typed digit leaves the 0 it was created with.
    SendMessageW(shown.Handle(), WM_CHAR, L'5', 0);
    EXPECT_EQ(shown.Text(), L"0");

    // Pasting follows the typing rules.
    const auto paste = [&](const wchar_t* text) {
        // A failed ASSERT leaves only this lambda, not the test, so the checks after the call
        // still run.
        ASSERT_TRUE(OpenClipboard(form.Handle()));
        EmptyClipboard();
        // CF_UNICODETEXT ends at a null character, so the terminator is copied as well.
        const std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
        const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
        memcpy(GlobalLock(data), text, bytes);
        GlobalUnlock(data);
        // Once this succeeds the system owns the block, so it isn't freed here.
        SetClipboardData(CF_UNICODETEXT, data);
        // Closed before WM_PASTE, because the edit control has to open the clipboard itself.
        CloseClipboard();
        SendMessageW(edit.Handle(), WM_PASTE, 0, 0);
    };
    edit.SetText(L"7");
    SendMessageW(edit.Handle(), EM_SETSEL, 1, 1);
    // One bad character refuses the whole paste: the 4 isn't kept either. The caret stays behind
    // the 7, so the 45 pasted next gives 745.
    paste(L"4x");
    EXPECT_EQ(edit.Text(), L"7");
    paste(L"45");
    EXPECT_EQ(edit.Text(), L"745");
}

TEST_F(Controls, TrackBarFiresOnProgramChangesOnlyWhenThePositionMovesAndOnEveryUserScroll)
{
    TestForm form({{TControlKind::GroupBox, L"box", nullptr, 0, 0, 300, 100, L"Box", 0},
                   {TControlKind::TrackBar, L"bar", L"box", 8, 16, 273, 33, L"", 0, {.max = 255, .frequency = 10}}});
    auto& bar = form.Component<TTrackBar>(L"bar");
    int fired = 0;
    bar.OnChange = [&](TComponent& sender) {
        EXPECT_EQ(&sender, &bar);
        ++fired;
    };
    // These step sizes explain the key checks below: the right arrow moves 0 to 1, and Page Down
    // moves 1 to 3.
    EXPECT_EQ(SendMessageW(bar.Handle(), TBM_GETLINESIZE, 0, 0), 1);
    EXPECT_EQ(SendMessageW(bar.Handle(), TBM_GETPAGESIZE, 0, 0), 2);
    // Ticks at 0, 10, ... 250 make 26, and the one at 255 makes 27.
    EXPECT_EQ(SendMessageW(bar.Handle(), TBM_GETNUMTICS, 0, 0), 27);  // both ends and every 10

    // The bar already stands at 0, so nothing fires.
    bar.SetPosition(0);
    EXPECT_EQ(fired, 0);
    bar.SetPosition(40);
    EXPECT_EQ(fired, 1);
    bar.SetPosition(40);
    EXPECT_EQ(fired, 1);
    // Out-of-range positions are clamped first: 300 becomes 255, a move from 40 that fires once,
    // and -5 becomes 0, which fires once more.
    bar.SetPosition(300);
    EXPECT_EQ(bar.Position(), 255);
    EXPECT_EQ(fired, 2);
    bar.SetPosition(-5);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(fired, 3);

    // The user's keys: the control notifies its parent, the group box, which hands it back.
    SendMessageW(bar.Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(bar.Position(), 1);
    SendMessageW(bar.Handle(), WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(bar.Position(), 3);
    SendMessageW(bar.Handle(), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(bar.Position(), 0);
    // The end of a key's scroll moves nothing and fires all the same.
    const int before = fired;
    // Releasing the key makes the track bar send its end-of-scroll notification, which raises
    // OnChange though the position stays 0.
    SendMessageW(bar.Handle(), WM_KEYUP, VK_HOME, 0);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(fired, before + 1);
}

TEST_F(Controls, ButtonInsideAGroupBoxRaisesItsOwnClick)
{
    TestForm form({{TControlKind::GroupBox, L"box", nullptr, 0, 0, 300, 100, L"Box", 0},
                   {TControlKind::Button, L"inner", L"box", 8, 16, 75, 25, L"Inner", 0},
                   {TControlKind::Button, L"outer", nullptr, 8, 150, 75, 25, L"Outer", 1}});
    int inner = 0, outer = 0;
    form.Component<TButton>(L"inner").OnClick = [&](TComponent&) { ++inner; };
    form.Component<TButton>(L"outer").OnClick = [&](TComponent&) { ++outer; };
    // The inner button notifies the group box, its parent window, so the click must find its way
    // from there to the button's own handler and to no other.
    SendMessageW(form.Component<TButton>(L"inner").Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 0);
    SendMessageW(form.Component<TButton>(L"outer").Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(outer, 1);
    // Unassigned events fire nothing.
    form.Component<TButton>(L"inner").OnClick = nullptr;
    SendMessageW(form.Component<TButton>(L"inner").Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(inner, 1);
}

TEST_F(Controls, LabelSizesItselfToItsText)
{
    // Both labels have the same caption and the same 35 by 13 spec, so a difference in width can
    // come only from the bold font.
    TestForm form({{TControlKind::Label, L"label", nullptr, 10, 20, 35, 13, L"distr_lbl"},
                   {TControlKind::Label, L"bold", nullptr, 10, 40, 35, 13, L"distr_lbl", -1, {.bold = true}}});
    auto& label = form.Component<TLabel>(L"label");
    auto& bold = form.Component<TLabel>(L"bold");
    const RECT first = label.BoundsRect();
    EXPECT_EQ(first.left, 10);
    EXPECT_EQ(first.top, 20);
    EXPECT_EQ(first.right - first.left, label.TextSize().cx);
    EXPECT_GT(bold.BoundsRect().right - bold.BoundsRect().left, first.right - first.left);

    // A new caption resizes the label at once, and the left edge stays at 10.
    label.SetCaption(L"40");
    const RECT shorter = label.BoundsRect();
    EXPECT_LT(shorter.right - shorter.left, first.right - first.left);
    EXPECT_EQ(shorter.right - shorter.left, label.TextSize().cx);
    EXPECT_EQ(shorter.left, 10);
    EXPECT_EQ(label.Text(), L"40");
}
