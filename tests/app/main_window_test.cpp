#include "app/ApplicationDialogHost.h"
#include "tests/app/MainWindowFixture.h"
#include "windows/U_DabrinUtils.h"

#include <string_view>

namespace {

std::wstring RegisteredPath()
{
    wchar_t data[2048] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, RegistrationKey, L"Selkora", RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return data;
}

// Tab walks the group boxes in their tab order, and the controls inside each in theirs.
const std::vector<std::wstring> kTabOrder = {L"showpic_btn",  L"showmask_btn", L"dist_r",     L"dist_g",    L"dist_b",
                                             L"rbase_txt",    L"gbase_txt",    L"bbase_txt",  L"r_txt",     L"b_txt",
                                             L"g_txt",        L"process_btn",  L"filter_btn", L"reset_btn", L"save_btn",
                                             L"filename_txt", L"load_btn"};

LOGFONTW FontOf(const TWinControl& control)
{
    LOGFONTW font{};
    GetObjectW(control.Font(), sizeof font, &font);
    return font;
}

}  // namespace

TEST_F(MainWindow, LayoutReadBackFromTheControls)
{
    RECT client;
    GetClientRect(dlg->Handle(), &client);
    EXPECT_EQ(client.right, 827);
    EXPECT_EQ(client.bottom, 571);
    const auto style = GetWindowLongPtrW(dlg->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ(dlg->Text(), L"Selkora");
    // The program's own icon, in the caption and on the taskbar.
    EXPECT_TRUE(SendMessageW(dlg->Handle(), WM_GETICON, ICON_BIG, 0));
    EXPECT_TRUE(SendMessageW(dlg->Handle(), WM_GETICON, ICON_SMALL, 0));
    RECT window;
    GetWindowRect(dlg->Handle(), &window);
    EXPECT_NEAR((window.left + window.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((window.top + window.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    EXPECT_EQ(FontOf(*dlg).lfHeight, -11);
    EXPECT_EQ(std::wstring_view(FontOf(*dlg).lfFaceName), L"MS Sans Serif");

    for (const TControlSpec& design : MainDlgControls()) {
        SCOPED_TRACE(std::string(design.name, design.name + wcslen(design.name)));
        const auto& control = dlg->Component<TWinControl>(design.name);
        const RECT bounds = control.BoundsRect();
        EXPECT_EQ(bounds.left, design.left);
        EXPECT_EQ(bounds.top, design.top);
        if (const auto* label = dynamic_cast<const TLabel*>(&control)) {
            EXPECT_EQ(bounds.right - bounds.left, label->TextSize().cx);
            EXPECT_EQ(bounds.bottom - bounds.top, label->TextSize().cy);
        } else {
            EXPECT_EQ(bounds.right - bounds.left, design.width);
            EXPECT_EQ(bounds.bottom - bounds.top, design.height);
        }
        const HWND parent = design.parent ? dlg->Component<TWinControl>(design.parent).Handle() : dlg->Handle();
        EXPECT_EQ(GetParent(control.Handle()), parent);
        if (design.kind == TControlKind::Button || design.kind == TControlKind::GroupBox ||
            design.kind == TControlKind::Label) {
            EXPECT_EQ(control.Text(), design.caption);
        }
        const LOGFONTW font = FontOf(control);
        if (design.kind != TControlKind::Image) {
            EXPECT_EQ(font.lfWeight >= FW_BOLD, design.settings.bold);
            EXPECT_EQ(font.lfUnderline != 0, design.settings.underline);
        }
    }

    const std::vector<std::wstring>& expected = kTabOrder;
    std::vector<std::wstring> walked;
    HWND at = GetNextDlgTabItem(dlg->Handle(), nullptr, FALSE);
    for (std::size_t i = 0; at && i < expected.size(); ++i) {
        for (const TControlSpec& design : MainDlgControls())
            if (dlg->Component<TWinControl>(design.name).Handle() == at) walked.push_back(design.name);
        at = GetNextDlgTabItem(dlg->Handle(), at, FALSE);
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(at, dlg->showpic_btn->Handle());  // and round again

    for (const TTrackBar* bar : {dlg->dist_r, dlg->dist_g, dlg->dist_b}) {
        EXPECT_EQ(SendMessageW(bar->Handle(), TBM_GETRANGEMIN, 0, 0), 0);
        EXPECT_EQ(SendMessageW(bar->Handle(), TBM_GETRANGEMAX, 0, 0), 255);
        EXPECT_EQ(bar->Position(), 0);
    }
    for (const TIntegerEdit* box : {dlg->rbase_txt, dlg->gbase_txt, dlg->bbase_txt}) EXPECT_FALSE(box->ReadOnly());
    for (const TIntegerEdit* box : {dlg->r_txt, dlg->g_txt, dlg->b_txt}) EXPECT_TRUE(box->ReadOnly());
    for (const TIntegerEdit* box : {dlg->rbase_txt, dlg->gbase_txt, dlg->bbase_txt, dlg->r_txt, dlg->g_txt, dlg->b_txt})
        EXPECT_EQ(box->Text(), L"0");
    EXPECT_EQ(filename_txt()->Text(), L"");
    EXPECT_EQ(dlg->img->Bitmap().Width(), 0);
    EXPECT_EQ(dlg->orgimg->Bitmap().Width(), 0);
    EXPECT_FALSE(dlg->mask_bmp);
    EXPECT_FALSE(dlg->mask_shown);
}

TEST_F(MainWindow, FirstActivationRunsOnceOnly)
{
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, RegistrationKey, L"Selkora");
    SendMessageW(dlg->Handle(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(dlg->distr_lbl->Text(), L"distr_lbl");
    EXPECT_EQ(dlg->diffg_lbl->Text(), L"Label1");

    SendMessageW(dlg->Handle(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dlg->Text(), L"Selkora v" SELKORA_VERSION);
    EXPECT_EQ(RegisteredPath(), ExecutablePath());
    for (const TTrackBar* bar : {dlg->dist_r, dlg->dist_g, dlg->dist_b}) EXPECT_EQ(bar->Position(), 40);
    for (const TLabel* label : {dlg->distr_lbl, dlg->distg_lbl, dlg->distb_lbl}) EXPECT_EQ(label->Text(), L"40");
    for (const TWinControl* c : std::initializer_list<const TWinControl*>{
             dlg->r_txt, dlg->g_txt, dlg->b_txt, dlg->diffr_lbl, dlg->diffg_lbl, dlg->diffb_lbl, dlg->rbase_txt})
        EXPECT_EQ(c->Text(), L"0");

    // Away to another program and back: nothing is set up again.
    dlg->dist_r->SetPosition(7);
    dlg->r_txt->SetText(L"9");
    SendMessageW(dlg->Handle(), WM_ACTIVATEAPP, FALSE, 0);
    SendMessageW(dlg->Handle(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(dlg->dist_r->Position(), 7);
    EXPECT_EQ(dlg->distr_lbl->Text(), L"7");
    EXPECT_EQ(dlg->r_txt->Text(), L"9");
}

TEST_F(MainWindow, ARegistryValueThatCannotBeWrittenEndsTheSetUpAtRegistration)
{
    // The registry refuses value names longer than 16383 characters.
    Application().Title = L"Selkora" + std::wstring(20000, L'x');
    SendMessageW(dlg->Handle(), WM_ACTIVATEAPP, FALSE, 0);
    SendMessageW(dlg->Handle(), WM_ACTIVATEAPP, TRUE, 0);
    SendMessageW(dlg->Handle(), WM_ACTIVATEAPP, FALSE, 0);
    SendMessageW(dlg->Handle(), WM_ACTIVATEAPP, TRUE, 0);
    const std::wstring title = Application().Title;
    Application().Title = L"Selkora";

    ASSERT_EQ(errors.size(), 1u);  // detached before it failed: never run again
    EXPECT_EQ(errors[0], L"Echec \u00e0 la d\u00e9finition des donn\u00e9es pour '" + title + L"'");
    EXPECT_EQ(dlg->Text(), L"Selkora");
    EXPECT_EQ(dlg->dist_r->Position(), 0);
    EXPECT_EQ(dlg->distr_lbl->Text(), L"distr_lbl");
    EXPECT_EQ(dlg->diffr_lbl->Text(), L"diffr_lbl");
    EXPECT_EQ(dlg->diffb_lbl->Text(), L"Label1");
}

TEST_F(MainWindow, ThresholdLabelsFollowTheUsersTrackBar)
{
    SetThreshold(dlg->dist_g, 73);
    // What the control tells its parent while its thumb is dragged.
    SendMessageW(dlg->GroupBox2->Handle(), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 73),
                 reinterpret_cast<LPARAM>(dlg->dist_g->Handle()));
    EXPECT_EQ(dlg->distg_lbl->Text(), L"73");
    SendMessageW(dlg->dist_b->Handle(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(dlg->distb_lbl->Text(), L"255");
    EXPECT_EQ(dlg->distr_lbl->Text(), L"distr_lbl");
}

namespace {

// The key that answers the modal box a key press opened, and the text of the box's message.
struct BoxAnswer {
    UINT key = 0;
    int ticks_left = 0;
    std::wstring text;
} box_answer;

void PostKey(UINT key)
{
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
    PostMessageW(GetFocus(), WM_KEYUP, key, 0xC0000001);
}

// Runs in the box's own loop: once a box is up with the focus in it, its key is pressed and
// the application's loop is asked to end, which it does when the box has closed.
void CALLBACK AnswerTheBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND box = GetActiveWindow();
    wchar_t class_name[16] = {};
    GetClassNameW(box, class_name, 16);
    const bool up = std::wstring_view(class_name) == L"#32770" && IsWindowVisible(box) && IsChild(box, GetFocus());
    if (!up && --box_answer.ticks_left > 0) return;
    KillTimer(nullptr, timer);
    if (up) {
        wchar_t text[512] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 512);  // a message box's static text
        box_answer.text = text;
        PostKey(box_answer.key);
    }
    PostQuitMessage(0);
}

}  // namespace

// Keys go through the application's own loop, as a user's do: posted, then the loop runs
// until the quit that follows them. The file dialog serves the window as in the program.
class Keyboard : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        SetDialogHost(&dialog_host);
        dlg->AppEvt.OnActivate = nullptr;
        dlg->WOD.SetInitialDir(folder.path().wstring());
        dlg->Show();
        SetForegroundWindow(dlg->Handle());
    }
    void TearDown() override
    {
        SetDialogHost(nullptr);
        MainWindow::TearDown();
    }
    static void Press(UINT key)
    {
        PostKey(key);
        RunPending();
    }
    // Presses `key`, which opens a modal box (the error box, the file dialog), and `answer` in
    // that box once it is up. The box's message, empty when no box came within 5 s.
    static std::wstring PressAndAnswer(UINT key, UINT answer)
    {
        box_answer = BoxAnswer{answer, 50, L""};
        PostKey(key);
        SetTimer(nullptr, 0, 100, AnswerTheBox);
        Application().Run();
        return box_answer.text;
    }
    // Runs the loop until every message that is waiting has been handled.
    static void RunPending()
    {
        PostQuitMessage(0);
        Application().Run();
    }
    std::wstring Focused() const
    {
        for (const TControlSpec& design : MainDlgControls())
            if (dlg->Component<TWinControl>(design.name).Handle() == GetFocus()) return design.name;
        return L"<other>";
    }

    TApplicationDialogHost dialog_host;
};

TEST_F(Keyboard, TabWalksTheControlsInTheirOrderAndRoundAgain)
{
    SetFocus(dlg->showpic_btn->Handle());
    std::vector<std::wstring> walked{Focused()};
    for (std::size_t i = 0; i < kTabOrder.size(); ++i) {
        Press(VK_TAB);
        walked.push_back(Focused());
    }
    std::vector<std::wstring> expected = kTabOrder;
    expected.push_back(kTabOrder.front());
    EXPECT_EQ(walked, expected);
}

TEST_F(Keyboard, EnterPressesTheFocusedButtonAndTheIntegerBoxesSwallowIt)
{
    const fs::path photo = MakeJpeg(L"photo.jpg", 24, 8, [](int, int) { return 0xFF808080u; });
    filename_txt()->SetText(photo.wstring());

    dlg->rbase_txt->SetText(L"12");
    SetFocus(dlg->rbase_txt->Handle());
    Press(VK_RETURN);
    EXPECT_EQ(Focused(), L"rbase_txt");
    EXPECT_EQ(dlg->rbase_txt->Text(), L"12");
    EXPECT_FALSE(dlg->mask_bmp) << "no button was pressed";

    SetFocus(dlg->g_txt->Handle());
    Press(VK_TAB);
    ASSERT_EQ(Focused(), L"process_btn");
    Press(VK_RETURN);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dlg->jpg_width, 24);
    EXPECT_EQ(Focused(), L"process_btn");
}

TEST_F(Keyboard, TheFirstTabStopHasTheFocusWhenTheWindowAppears)
{
    RunPending();
    EXPECT_EQ(Focused(), L"showpic_btn");
    Press(VK_TAB);
    EXPECT_EQ(Focused(), L"showmask_btn");
}

TEST_F(Keyboard, TheFocusComesBackToGoAfterTheErrorBoxAndSpacePressesItAgain)
{
    Application().OnException = nullptr;  // the real box
    filename_txt()->SetText(folder.Write(L"not.jpg", "GIF89a").wstring());
    SetFocus(dlg->g_txt->Handle());
    Press(VK_TAB);
    ASSERT_EQ(Focused(), L"process_btn");
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        EXPECT_EQ(PressAndAnswer(VK_SPACE, VK_RETURN), L"Erreur JPEG #53.");
        EXPECT_EQ(Focused(), L"process_btn");
    }
}

TEST_F(Keyboard, TheFocusComesBackToTheButtonAfterTheFileDialogIsCancelled)
{
    int shown = 0;
    dlg->WOD.OnShow = [&](TWideCommonDialog&) { ++shown; };
    SetFocus(filename_txt()->Handle());
    Press(VK_TAB);
    ASSERT_EQ(Focused(), L"load_btn");
    PressAndAnswer(VK_SPACE, VK_ESCAPE);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Focused(), L"load_btn");
    PressAndAnswer(VK_SPACE, VK_ESCAPE);
    EXPECT_EQ(shown, 2) << "Space pressed Load again";
    EXPECT_EQ(filename_txt()->Text(), L"");

    SetFocus(dlg->save_btn->Handle());
    PressAndAnswer(VK_SPACE, VK_ESCAPE);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(Focused(), L"save_btn");
}

TEST_F(Keyboard, TheFocusComesBackFromAnotherWindowAndAfterMinimising)
{
    SetFocus(dlg->dist_g->Handle());
    const TOwnedWindow other(CreateWindowExW(0, L"STATIC", L"Another program", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                             nullptr, nullptr, nullptr, nullptr));
    SetForegroundWindow(other.get());
    RunPending();
    ASSERT_NE(Focused(), L"dist_g");
    SetForegroundWindow(dlg->Handle());
    RunPending();
    EXPECT_EQ(Focused(), L"dist_g");

    ShowWindow(dlg->Handle(), SW_MINIMIZE);
    RunPending();
    ShowWindow(dlg->Handle(), SW_RESTORE);
    RunPending();
    EXPECT_EQ(Focused(), L"dist_g");
    Press(VK_RIGHT);
    EXPECT_EQ(dlg->distg_lbl->Text(), L"1");
}

namespace {

bool gave_up = false;

void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD)
{
    gave_up = true;
    PostQuitMessage(0);
}

}  // namespace

TEST_F(MainWindow, ClosingWithNothingLoadedEndsTheLoop)
{
    gave_up = false;
    const UINT_PTR guard = SetTimer(nullptr, 0, 5000, GiveUp);
    const HWND window = dlg->Handle();
    PostMessageW(window, WM_CLOSE, 0, 0);
    Application().Run();
    KillTimer(nullptr, guard);
    EXPECT_FALSE(gave_up);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(dlg->mask_bmp);
    EXPECT_FALSE(dlg->pic_bmp);
    EXPECT_TRUE(errors.empty());
}

namespace {

// Each pixel tells where it is: red and green the low bytes of x and y, blue their high bits.
TColor32 Where(int x, int y)
{
    return 0xFF000000u | static_cast<TColor32>(x & 255) << 16 | static_cast<TColor32>(y & 255) << 8 |
           static_cast<TColor32>((x >> 8) << 4 | (y >> 8));
}

}  // namespace

class Probe : public MainWindow {
protected:
    // A source image as Go leaves it: in the right view, its size in jpg_width/jpg_height,
    // and the left view showing the mask (all white), whose colours the probe must not report.
    void Load(int width, int height)
    {
        TBitmap32& source = dlg->orgimg->Bitmap();
        source.SetSize(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) source.WritePixel(x, y, Where(x, y));
        dlg->orgimg->Changed();
        dlg->jpg_width = width;
        dlg->jpg_height = height;
        TBitmap32 mask;
        mask.SetSize(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) mask.WritePixel(x, y, mask_white);
        dlg->img->Assign(&mask);
    }

    // The source pixel the probe boxes show, or (-1, -1) while they show the marker.
    std::pair<int, int> Shown() const
    {
        if (dlg->r_txt->Text() == L"-1") return {-1, -1};
        const int r = dlg->r_txt->Value(), g = dlg->g_txt->Value(), b = dlg->b_txt->Value();
        return {(b >> 4) << 8 | r, (b & 15) << 8 | g};
    }
    void Mark() const
    {
        for (TIntegerEdit* box : {dlg->r_txt, dlg->g_txt, dlg->b_txt}) box->SetText(L"-1");
    }
};

TEST_F(Probe, ShowsTheSourcePixelUnderThePointerOverEitherView)
{
    const struct {
        int w, h, x, y, col, row;  // col -1: the pointer is off the drawn image
    } cases[] = {
        {1920, 1080, 399, 224, 1915, 1075}, {1920, 1080, 200, 225, -1, -1}, {1920, 1080, 0, 0, 0, 0},
        {600, 800, 224, 299, 597, 797},     {600, 800, 225, 10, -1, -1},    {100, 100, 299, 0, 99, 0},
        {100, 100, 300, 0, -1, -1},         {100, 100, -1, 5, -1, -1},
    };
    for (const auto& c : cases) {
        Load(c.w, c.h);
        for (const TImage32* view : {dlg->img, dlg->orgimg}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y
                                            << (view == dlg->img ? " left" : " right"));
            Mark();
            MouseMove(view, c.x, c.y);
            EXPECT_EQ(Shown(), std::make_pair(c.col, c.row));
        }
    }
}

TEST_F(Probe, DistancesFromTheCentralColourAndThePick)
{
    TBitmap32& source = dlg->orgimg->Bitmap();
    source.SetSize(3, 4);  // drawn 225 x 300
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) source.WritePixel(x, y, 0xFFC81405u);  // 200, 20, 5
    dlg->orgimg->Changed();
    dlg->jpg_width = 3;
    dlg->jpg_height = 4;
    dlg->rbase_txt->SetValue(10);
    dlg->gbase_txt->SetValue(20);
    dlg->bbase_txt->SetValue(30);

    MouseMove(dlg->orgimg, 50, 50);
    EXPECT_EQ(dlg->r_txt->Text(), L"200");
    EXPECT_EQ(dlg->g_txt->Text(), L"20");
    EXPECT_EQ(dlg->b_txt->Text(), L"5");
    EXPECT_EQ(dlg->diffr_lbl->Text(), L"190");
    EXPECT_EQ(dlg->diffg_lbl->Text(), L"0");
    EXPECT_EQ(dlg->diffb_lbl->Text(), L"25");

    // A box emptied or typed counts as its text says, at the next move and not before.
    dlg->rbase_txt->SetText(L"");
    dlg->bbase_txt->SetText(L"-2147483648");
    EXPECT_EQ(dlg->diffr_lbl->Text(), L"190");
    MouseMove(dlg->orgimg, 51, 50);
    EXPECT_EQ(dlg->diffr_lbl->Text(), L"200");
    EXPECT_EQ(dlg->diffb_lbl->Text(), L"2147483653");

    // Off the drawn image nothing is picked. The right button picks as the left one does, over
    // either view: the bounds are the right view's, the colour is what the boxes show.
    SendMessageW(dlg->orgimg->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(225, 10));
    EXPECT_EQ(dlg->rbase_txt->Text(), L"");
    SendMessageW(dlg->img->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(dlg->rbase_txt->Text(), L"200");
    EXPECT_EQ(dlg->gbase_txt->Text(), L"20");
    EXPECT_EQ(dlg->bbase_txt->Text(), L"5");
    EXPECT_EQ(dlg->diffr_lbl->Text(), L"200");  // the pick does not refresh the distances
    MouseMove(dlg->orgimg, 10, 10);
    EXPECT_EQ(dlg->diffr_lbl->Text(), L"0");
    EXPECT_EQ(dlg->diffb_lbl->Text(), L"0");
}

TEST_F(Probe, ACapturedDragOutsideTheViewChangesNothing)
{
    Load(100, 100);
    SendMessageW(dlg->orgimg->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-1, 400));
    EXPECT_EQ(GetCapture(), dlg->orgimg->Handle());
    Mark();
    MouseMove(dlg->orgimg, -20, 150);
    MouseMove(dlg->orgimg, 450, 150);
    MouseMove(dlg->orgimg, 150, 320);
    EXPECT_EQ(Shown(), std::make_pair(-1, -1));
    SendMessageW(dlg->orgimg->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(150, 320));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(dlg->rbase_txt->Text(), L"0");
}

TEST_F(Probe, MovesAndPressesBeforeAnyLoadChangeNothing)
{
    for (const TImage32* view : {dlg->img, dlg->orgimg}) {
        for (const POINT at : {POINT{0, 0}, POINT{200, 150}, POINT{399, 299}, POINT{-5, 400}}) {
            const LPARAM where = MAKELPARAM(at.x, at.y);
            MouseMove(view, at.x, at.y);
            SendMessageW(view->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, where);
            SendMessageW(view->Handle(), WM_LBUTTONUP, 0, where);
            SendMessageW(view->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, where);
            SendMessageW(view->Handle(), WM_RBUTTONUP, 0, where);
        }
    }
    for (const TIntegerEdit* box : {dlg->rbase_txt, dlg->gbase_txt, dlg->bbase_txt, dlg->r_txt, dlg->g_txt, dlg->b_txt})
        EXPECT_EQ(box->Text(), L"0");
    EXPECT_EQ(dlg->diffr_lbl->Text(), L"diffr_lbl");
    EXPECT_EQ(dlg->diffb_lbl->Text(), L"Label1");
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(errors.empty());
}

// A Go on a file that is no JPEG leaves the source in the right view and an empty picture;
// shown on the left, the empty picture must not scale the probe's position.
TEST_F(Probe, AnEmptyLeftViewBesideALoadedImageShowsNothing)
{
    Go(MakeJpeg(L"photo.jpg", 16, 16, Where));
    Go(folder.Write(L"not.jpg", "GIF89a"));
    ASSERT_EQ(errors.size(), 1u);
    Click(dlg->showpic_btn);
    ASSERT_EQ(dlg->img->Bitmap().Width(), 0);
    ASSERT_EQ(dlg->orgimg->Bitmap().Width(), 16);
    Mark();
    for (const POINT at : {POINT{0, 0}, POINT{10, 10}, POINT{150, 150}, POINT{299, 299}})
        MouseMove(dlg->img, at.x, at.y);
    EXPECT_EQ(Shown(), std::make_pair(-1, -1));
    MouseMove(dlg->orgimg, 10, 10);
    EXPECT_NE(Shown(), std::make_pair(-1, -1));
    EXPECT_EQ(errors.size(), 1u);
}
