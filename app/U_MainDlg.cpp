/*
 * Builds the main window from a table of control rows and runs its cycle of loading, scanning,
 * filtering and saving. The constructor turns the rows into member pointers and binds the handlers
 * to them. Go decodes the named file into orgimg and has mask_bmp and pic_bmp filled from it; Load
 * and Reset set the inputs and then call the same handler. Filter, the two display buttons and
 * Save work on the images the last Go left, so they depend on its having run. mask_shown decides
 * which of the two the left view gets after a Go or a Filter.
 */
#include "app/U_MainDlg.h"

#include "base/ScopeExit.h"
#include "engine/selection/BoxScan.h"
#include "engine/mask/MaskCleanup.h"
#include "jpeg/JpegImage.h"
#include "pipeline/GoPipeline.h"
#include "pipeline/MemoryBudget.h"
#include "windows/U_DabrinUtils.h"
#include "windows/U_UnicodeUtils.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// A row of the main window's table: the control's name is the name of the TMainDlg member
// that it fills, written once.
#define CONTROL(kind, member, ...) \
    TControlSpec{TControlKind::kind, L"" #member, __VA_ARGS__}.BoundBy(&BindControl<&TMainDlg::member>)

constexpr TFormSpec kMainDlgForm{L"Selkora", 827, 571, TFontSpec{L"MS Sans Serif", 11}};

// clang-format off
constexpr TControlSpec kMainDlgControls[] = {
    //      kind         member          parent         left top  width height caption            tab
    CONTROL(Image,       img,            nullptr,         8, 264, 400, 300, L"",                   0),
    CONTROL(Image,       orgimg,         nullptr,       416, 264, 400, 300, L"",                   1),

    CONTROL(GroupBox,    GroupBox6,      nullptr,         8,   8, 817,  57, L"Picture",            7),
    CONTROL(Edit,        filename_txt,   L"GroupBox6",    8,  19, 553,  21, L"",                   0),
    CONTROL(Button,      load_btn,       L"GroupBox6",  576,  16,  75,  25, L"Load",               1),

    CONTROL(GroupBox,    GroupBox2,      nullptr,         8,  72, 345, 121, L"Thresholds",         3),
    CONTROL(TrackBar,    dist_r,         L"GroupBox2",    8,  16, 273,  33, L"",                   0, {.max = 255, .frequency = 10}),
    CONTROL(TrackBar,    dist_g,         L"GroupBox2",    8,  48, 273,  33, L"",                   1, {.max = 255, .frequency = 10}),
    CONTROL(TrackBar,    dist_b,         L"GroupBox2",    8,  80, 273,  33, L"",                   2, {.max = 255, .frequency = 10}),
    CONTROL(Label,       distr_lbl,      L"GroupBox2",  288,  16,  35,  13, L"distr_lbl"),
    CONTROL(Label,       distg_lbl,      L"GroupBox2",  288,  48,  35,  13, L"distr_lbl"),
    CONTROL(Label,       distb_lbl,      L"GroupBox2",  288,  80,  35,  13, L"distr_lbl"),

    CONTROL(GroupBox,    GroupBox3,      nullptr,       360,  72, 161, 121, L"Central Color (CC)", 4),
    CONTROL(Label,       Label1,         L"GroupBox3",    8,  16,  20,  13, L"Red"),
    CONTROL(Label,       Label2,         L"GroupBox3",    8,  40,  29,  13, L"Green"),
    CONTROL(Label,       Label3,         L"GroupBox3",    8,  64,  21,  13, L"Blue"),
    CONTROL(IntegerEdit, rbase_txt,      L"GroupBox3",   80,  16,  57,  21, L"",                   0),
    CONTROL(IntegerEdit, gbase_txt,      L"GroupBox3",   80,  40,  57,  21, L"",                   1),
    CONTROL(IntegerEdit, bbase_txt,      L"GroupBox3",   80,  64,  57,  21, L"",                   2),

    CONTROL(GroupBox,    GroupBox4,      nullptr,       528,  72, 297, 121, L"On the fly Color",   5),
    CONTROL(Label,       Label7,         L"GroupBox4",  104,  16,  30,  13, L"Color",              -1, {.bold = true, .underline = true}),
    CONTROL(Label,       Label8,         L"GroupBox4",  160,  16,  99,  13, L"Distance from CC",   -1, {.bold = true, .underline = true}),
    CONTROL(Label,       Label4,         L"GroupBox4",   16,  40,  20,  13, L"Red"),
    CONTROL(Label,       Label5,         L"GroupBox4",   16,  64,  29,  13, L"Green"),
    CONTROL(Label,       Label6,         L"GroupBox4",   16,  88,  21,  13, L"Blue"),
    CONTROL(IntegerEdit, r_txt,          L"GroupBox4",  104,  36,  49,  21, L"",                   0, {.read_only = true}),
    CONTROL(IntegerEdit, b_txt,          L"GroupBox4",  104,  84,  49,  21, L"",                   1, {.read_only = true}),
    CONTROL(IntegerEdit, g_txt,          L"GroupBox4",  104,  60,  49,  21, L"",                   2, {.read_only = true}),
    CONTROL(Label,       diffr_lbl,      L"GroupBox4",  176,  36,  33,  13, L"diffr_lbl"),
    CONTROL(Label,       diffg_lbl,      L"GroupBox4",  177,  60,  32,  13, L"Label1"),
    CONTROL(Label,       diffb_lbl,      L"GroupBox4",  177,  84,  32,  13, L"Label1"),

    CONTROL(GroupBox,    GroupBox5,      nullptr,         8, 200, 369,  57, L"Action",             6),
    CONTROL(Button,      process_btn,    L"GroupBox5",   14,  20,  75,  25, L"Go !",               0, {.bold = true}),
    CONTROL(Button,      filter_btn,     L"GroupBox5",  102,  20,  75,  25, L"Filter",             1),
    CONTROL(Button,      reset_btn,      L"GroupBox5",  190,  20,  75,  25, L"Reset",              2),
    CONTROL(Button,      save_btn,       L"GroupBox5",  278,  20,  75,  25, L"Save",               3),

    CONTROL(GroupBox,    GroupBox1,      nullptr,       384, 200, 193,  57, L"Display",            2),
    CONTROL(Button,      showpic_btn,    L"GroupBox1",    6,  20,  75,  25, L"Picture",            0),
    CONTROL(Button,      showmask_btn,   L"GroupBox1",  102,  20,  75,  25, L"Mask",               1),
};
// clang-format on
#undef CONTROL

}  // namespace

std::span<const TControlSpec> MainDlgControls()
{
    return kMainDlgControls;
}

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    // GetModuleFileNameW cuts a long path short and then returns the buffer size, so only a
    // smaller result is a whole path. A path of 300 characters gives 260 in the first buffer of
    // 260, which doubles to 520, and the second call returns 300. A failed call returns 0 and ends
    // the loop with an empty string.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

TMainDlg::TMainDlg() : TForm(kMainDlgForm)
{
    // Must come first: it fills the control pointers that the lines below dereference.
    CreateControls(kMainDlgControls);

    using std::bind_front;
    OnDestroy = bind_front(&TMainDlg::FormDestroy, this);
    AppEvt.OnActivate = bind_front(&TMainDlg::AppEvtActivate, this);
    process_btn->OnClick = bind_front(&TMainDlg::process_btnClick, this);
    filter_btn->OnClick = bind_front(&TMainDlg::filter_btnClick, this);
    reset_btn->OnClick = bind_front(&TMainDlg::reset_btnClick, this);
    showpic_btn->OnClick = bind_front(&TMainDlg::showpic_btnClick, this);
    showmask_btn->OnClick = bind_front(&TMainDlg::showmask_btnClick, this);
    load_btn->OnClick = bind_front(&TMainDlg::load_btnClick, this);
    save_btn->OnClick = bind_front(&TMainDlg::save_btnClick, this);
    // The three threshold labels get their numbers only through these handlers; until one runs, a
    // label shows the caption from its table row.
    dist_r->OnChange = bind_front(&TMainDlg::dist_rChange, this);
    dist_g->OnChange = bind_front(&TMainDlg::dist_gChange, this);
    dist_b->OnChange = bind_front(&TMainDlg::dist_bChange, this);
    // Both views share the probe handlers, so the source picture can be probed from the mask or
    // result view as well. Sender tells imgMouseMove which view's scale applies.
    for (TImage32* view : {img, orgimg}) {
        view->OnMouseMove = bind_front(&TMainDlg::imgMouseMove, this);
        view->OnMouseDown = bind_front(&TMainDlg::imgMouseDown, this);
    }
    WOD.Filter = L"JPEG|*.jpg;*.jpeg";
}

TMainDlg::~TMainDlg()
{
    // While the whole form still exists, so that FormDestroy runs on it.
    DestroyHandle();
}

void TMainDlg::AppEvtActivate(TComponent&)
{
    AppEvt.OnActivate = nullptr;  // the set-up runs on the first activation only
    // Read once, for both the registration and the version shown in the title.
    const std::wstring exe = ExecutablePath();
    RegisterExePath(Application().Title, exe);
    SetText(Application().Title + L" v" + GetVersionString(exe));
    dist_r->SetPosition(40);
    dist_g->SetPosition(40);
    dist_b->SetPosition(40);
    // The probe has read no pixel yet, so zeros replace the empty boxes and the caption texts from
    // the table.
    r_txt->SetText(L"0");
    g_txt->SetText(L"0");
    b_txt->SetText(L"0");
    diffr_lbl->SetCaption(L"0");
    diffg_lbl->SetCaption(L"0");
    diffb_lbl->SetCaption(L"0");
}

// Frees the working images with the window. Resetting an empty pointer does nothing, so this also
// holds when Go was never pressed.
void TMainDlg::FormDestroy(TComponent&)
{
    mask_bmp.reset();
    pic_bmp.reset();
}

// Called after Go and Filter, so a user who was looking at the mask goes on looking at the new
// mask.
void TMainDlg::ShowLeftView()
{
    img->Assign(mask_shown ? mask_bmp.get() : pic_bmp.get());
}

void TMainDlg::process_btnClick(TComponent&)
{
    // The name stays wide all the way to the file system.
    const std::wstring name = filename_txt->Text();
    // Tested before anything is released: a name that matches no file leaves the earlier images
    // and views as they were.
    if (!WideFileExists(name)) return;

    // Both old images go before new ones are made, so that two generations never take up memory
    // together.
    mask_bmp.reset();
    pic_bmp.reset();
    mask_bmp = std::make_unique<TBitmap32>();
    pic_bmp = std::make_unique<TBitmap32>();

    const CentralColour centre{rbase_txt->Value(), gbase_txt->Value(), bbase_txt->Value()};
    {
        // The source image may have changed even when the load fails part way.
        const TScopeExit refresh([this] { orgimg->Changed(); });
        // Positions are read at this moment; moving a slider later changes nothing until the next
        // Go.
        const Thresholds thresholds{dist_r->Position(), dist_g->Position(), dist_b->Position()};
        TJPEGImage jpeg;
        jpeg.LoadFromFile(std::filesystem::path(name));
        // Kept in members because imgMouseMove scales view coordinates by them.
        jpg_width = jpeg.Width();
        jpg_height = jpeg.Height();
        // A 64-bit process gets memory for a declared frame of any size, lazily, and would freeze
        // the window until the system ends it; such a frame fails at once, as in 32 bits. The
        // images must leave room for a Filter too.
        const std::uint64_t pixels = std::uint64_t(std::max(jpg_width, 0)) * std::uint64_t(std::max(jpg_height, 0));
        // The sides are widened before they are multiplied: 50000 x 50000 is 2,500,000,000 pixels,
        // more than a signed 32-bit product can hold. The throw leaves through the scope above, so
        // orgimg is still refreshed, but ShowLeftView is skipped.
        if (!Fits(pixels, window_bytes_per_pixel, UsableMemory())) throw EOutOfMemory("Out of memory");
        // The decoded picture goes straight into orgimg's own bitmap, which is why the guard above
        // has to announce the change.
        DrawAndScan(jpeg, centre, thresholds, GoImages{orgimg->Bitmap(), *mask_bmp, *pic_bmp});
    }
    ShowLeftView();
}

void TMainDlg::filter_btnClick(TComponent&)
{
    // No mask exists before the first Go, and then there is nothing to filter.
    if (!mask_bmp) return;
    // The mask is cleaned first, then the picture is made again from the source through the
    // cleaned mask. The mask is not restored, so a second press starts from the result of the
    // first; Go builds a new one.
    CleanMask(*mask_bmp);
    ApplyMask(orgimg->Bitmap(), *mask_bmp, *pic_bmp);
    ShowLeftView();
}

void TMainDlg::showpic_btnClick(TComponent&)
{
    // Remembered for the next Go or Filter, which then shows the same kind of image.
    mask_shown = false;
    img->Assign(pic_bmp.get());
}

void TMainDlg::showmask_btnClick(TComponent&)
{
    mask_shown = true;
    img->Assign(mask_bmp.get());
}

// Opens all three thresholds to the sliders' maximum, 255 in the table, and scans again. The
// sliders must be set before the call, which reads them; the central colour stays as it is.
void TMainDlg::reset_btnClick(TComponent& Sender)
{
    dist_r->SetPosition(dist_r->Max());
    dist_g->SetPosition(dist_g->Max());
    dist_b->SetPosition(dist_b->Max());
    process_btnClick(Sender);
}

std::wstring NameWithJpegExtension(const std::wstring& name)
{
    const std::size_t dot = name.rfind(L'.');
    const std::size_t separator = name.find_last_of(L"\\:");
    // A dot in a folder name does not count: in "C:\my.pics\cat" the last dot is at 5 and the last
    // separator at 10, so there is no extension and the result is "C:\my.pics\cat.jpg".
    const bool has_extension = dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
    const std::wstring extension = has_extension ? name.substr(dot) : std::wstring();
    // Another extension is kept and added to: "cat.png" becomes "cat.png.jpg", and "cat.JPG"
    // becomes "cat.JPG.jpg".
    return extension == L".jpg" || extension == L".jpeg" ? name : name + L".jpg";
}

// The chosen name goes on as wide text: a trip through the ANSI code page could turn it into
// the name of no file, or of another one.
void TMainDlg::load_btnClick(TComponent& Sender)
{
    if (!WOD.RunDialog()) return;
    // The Go handler takes the name from this box, so it is filled before the call.
    filename_txt->SetText(WOD.FileName());
    dist_r->SetPosition(40);
    dist_g->SetPosition(40);
    dist_b->SetPosition(40);
    // A newly loaded file opens in picture view, even if the mask was on show before.
    mask_shown = false;
    process_btnClick(Sender);
}

void TMainDlg::save_btnClick(TComponent&)
{
    TJPEGImage jpeg;
    if (!WOD.RunDialog()) return;
    // Saves the picture result whichever image the left view shows.
    jpeg.Assign(pic_bmp.get());
    jpeg.SaveToFile(std::filesystem::path(NameWithJpegExtension(WOD.FileName())));
}

void TMainDlg::imgMouseMove(TImage32& Sender, UINT, int X, int Y)
{
    const RECT source_rect = orgimg->GetBitmapRect();
    // The limits come from orgimg's rectangle for both views, and imgMouseDown applies the same
    // ones.
    if (X < 0 || X >= source_rect.right || Y < 0 || Y >= source_rect.bottom) return;
    const RECT rect = Sender.GetBitmapRect();
    // Both values are divisors below.
    if (rect.right <= 0 || rect.bottom <= 0) return;
    const TBitmap32& source = orgimg->Bitmap();
    // Scales a view position to a source pixel: with a source 6000 wide drawn 400 wide, X = 399
    // gives 399 * 6000 / 400 = 5985.
    const auto col = static_cast<std::int64_t>(X) * jpg_width / rect.right;
    const auto row = static_cast<std::int64_t>(Y) * jpg_height / rect.bottom;
    // The stored size is set before the frame is known to fit, so after a failed load it can
    // exceed the bitmap; this keeps the read inside.
    if (col >= source.Width() || row >= source.Height()) return;
    const TColor32 c = source.ReadPixel(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row));
    r_txt->SetText(std::to_wstring(RedOf32(c)));
    g_txt->SetText(std::to_wstring(GreenOf32(c)));
    b_txt->SetText(std::to_wstring(BlueOf32(c)));
    // Read back from the boxes: an empty or typed central value counts as the box says.
    const auto distance = [](const TIntegerEdit& probe, const TIntegerEdit& centre) {
        // Widened to 64 bits so that an extreme typed value cannot overflow the subtraction. A
        // probe of 200 against a centre of 230 shows 30.
        return std::to_wstring(std::abs(std::int64_t{probe.Value()} - centre.Value()));
    };
    diffr_lbl->SetCaption(distance(*r_txt, *rbase_txt));
    diffg_lbl->SetCaption(distance(*g_txt, *gbase_txt));
    diffb_lbl->SetCaption(distance(*b_txt, *bbase_txt));
}

// Takes the colour from the probe boxes, which the last mouse move filled, rather than reading the
// pixel again. The new centre counts from the next Go.
void TMainDlg::imgMouseDown(TImage32&, TMouseButton, UINT, int X, int Y)
{
    const RECT source_rect = orgimg->GetBitmapRect();
    if (X < 0 || X >= source_rect.right || Y < 0 || Y >= source_rect.bottom) return;
    rbase_txt->SetValue(r_txt->Value());
    gbase_txt->SetValue(g_txt->Value());
    bbase_txt->SetValue(b_txt->Value());
}

void TMainDlg::dist_rChange(TComponent&)
{
    distr_lbl->SetCaption(std::to_wstring(dist_r->Position()));
}

void TMainDlg::dist_gChange(TComponent&)
{
    distg_lbl->SetCaption(std::to_wstring(dist_g->Position()));
}

void TMainDlg::dist_bChange(TComponent&)
{
    distb_lbl->SetCaption(std::to_wstring(dist_b->Position()));
}
