#include "U_MainDlg.h"

#include "ColourRange.h"
#include "GoPipeline.h"
#include "JpegImage.h"
#include "MaskCleanup.h"
#include "U_DabrinUtils.h"
#include "U_UnicodeUtils.h"

#include <filesystem>
#include <string>

namespace {

using K = TControlKind;

constexpr TFormSpec kMainDlgForm{L"Selkora", 827, 571, TFontSpec{L"MS Sans Serif", 11}};

// clang-format off
constexpr TControlSpec kMainDlgControls[] = {
    // kind            name             parent         left top  width height caption            tab
    {K::Image,       L"img",          nullptr,         8, 264, 400, 300, L"",                   0},
    {K::Image,       L"orgimg",       nullptr,       416, 264, 400, 300, L"",                   1},

    {K::GroupBox,    L"GroupBox6",    nullptr,         8,   8, 817,  57, L"Picture",            7},
    {K::Edit,        L"filename_txt", L"GroupBox6",    8,  19, 553,  21, L"",                   0},
    {K::Button,      L"load_btn",     L"GroupBox6",  576,  16,  75,  25, L"Load",               1},

    {K::GroupBox,    L"GroupBox2",    nullptr,         8,  72, 345, 121, L"Thresholds",         3},
    {K::TrackBar,    L"dist_r",       L"GroupBox2",    8,  16, 273,  33, L"",                   0, {.max = 255, .frequency = 10}},
    {K::TrackBar,    L"dist_g",       L"GroupBox2",    8,  48, 273,  33, L"",                   1, {.max = 255, .frequency = 10}},
    {K::TrackBar,    L"dist_b",       L"GroupBox2",    8,  80, 273,  33, L"",                   2, {.max = 255, .frequency = 10}},
    {K::Label,       L"distr_lbl",    L"GroupBox2",  288,  16,  35,  13, L"distr_lbl"},
    {K::Label,       L"distg_lbl",    L"GroupBox2",  288,  48,  35,  13, L"distr_lbl"},
    {K::Label,       L"distb_lbl",    L"GroupBox2",  288,  80,  35,  13, L"distr_lbl"},

    {K::GroupBox,    L"GroupBox3",    nullptr,       360,  72, 161, 121, L"Central Color (CC)", 4},
    {K::Label,       L"Label1",       L"GroupBox3",    8,  16,  20,  13, L"Red"},
    {K::Label,       L"Label2",       L"GroupBox3",    8,  40,  29,  13, L"Green"},
    {K::Label,       L"Label3",       L"GroupBox3",    8,  64,  21,  13, L"Blue"},
    {K::IntegerEdit, L"rbase_txt",    L"GroupBox3",   80,  16,  57,  21, L"",                   0},
    {K::IntegerEdit, L"gbase_txt",    L"GroupBox3",   80,  40,  57,  21, L"",                   1},
    {K::IntegerEdit, L"bbase_txt",    L"GroupBox3",   80,  64,  57,  21, L"",                   2},

    {K::GroupBox,    L"GroupBox4",    nullptr,       528,  72, 297, 121, L"On the fly Color",   5},
    {K::Label,       L"Label7",       L"GroupBox4",  104,  16,  30,  13, L"Color",              -1, {.bold = true, .underline = true}},
    {K::Label,       L"Label8",       L"GroupBox4",  160,  16,  99,  13, L"Distance from CC",   -1, {.bold = true, .underline = true}},
    {K::Label,       L"Label4",       L"GroupBox4",   16,  40,  20,  13, L"Red"},
    {K::Label,       L"Label5",       L"GroupBox4",   16,  64,  29,  13, L"Green"},
    {K::Label,       L"Label6",       L"GroupBox4",   16,  88,  21,  13, L"Blue"},
    {K::IntegerEdit, L"r_txt",        L"GroupBox4",  104,  36,  49,  21, L"",                   0, {.read_only = true}},
    {K::IntegerEdit, L"b_txt",        L"GroupBox4",  104,  84,  49,  21, L"",                   1, {.read_only = true}},
    {K::IntegerEdit, L"g_txt",        L"GroupBox4",  104,  60,  49,  21, L"",                   2, {.read_only = true}},
    {K::Label,       L"diffr_lbl",    L"GroupBox4",  176,  36,  33,  13, L"diffr_lbl"},
    {K::Label,       L"diffg_lbl",    L"GroupBox4",  177,  60,  32,  13, L"Label1"},
    {K::Label,       L"diffb_lbl",    L"GroupBox4",  177,  84,  32,  13, L"Label1"},

    {K::GroupBox,    L"GroupBox5",    nullptr,         8, 200, 369,  57, L"Action",             6},
    {K::Button,      L"process_btn",  L"GroupBox5",   14,  20,  75,  25, L"Go !",               0, {.bold = true}},
    {K::Button,      L"filter_btn",   L"GroupBox5",  102,  20,  75,  25, L"Filter",             1},
    {K::Button,      L"reset_btn",    L"GroupBox5",  190,  20,  75,  25, L"Reset",              2},
    {K::Button,      L"save_btn",     L"GroupBox5",  278,  20,  75,  25, L"Save",               3},

    {K::GroupBox,    L"GroupBox1",    nullptr,       384, 200, 193,  57, L"Display",            2},
    {K::Button,      L"showpic_btn",  L"GroupBox1",    6,  20,  75,  25, L"Picture",            0},
    {K::Button,      L"showmask_btn", L"GroupBox1",  102,  20,  75,  25, L"Mask",               1},
};
// clang-format on

}  // namespace

std::span<const TControlSpec> MainDlgControls()
{
    return kMainDlgControls;
}

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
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
    CreateControls(kMainDlgControls);
    Bind(img, L"img");
    Bind(orgimg, L"orgimg");
    Bind(GroupBox6, L"GroupBox6");
    Bind(GroupBox2, L"GroupBox2");
    Bind(GroupBox3, L"GroupBox3");
    Bind(GroupBox4, L"GroupBox4");
    Bind(GroupBox5, L"GroupBox5");
    Bind(GroupBox1, L"GroupBox1");
    Bind(filename_txt, L"filename_txt");
    Bind(load_btn, L"load_btn");
    Bind(process_btn, L"process_btn");
    Bind(filter_btn, L"filter_btn");
    Bind(reset_btn, L"reset_btn");
    Bind(save_btn, L"save_btn");
    Bind(showpic_btn, L"showpic_btn");
    Bind(showmask_btn, L"showmask_btn");
    Bind(dist_r, L"dist_r");
    Bind(dist_g, L"dist_g");
    Bind(dist_b, L"dist_b");
    Bind(distr_lbl, L"distr_lbl");
    Bind(distg_lbl, L"distg_lbl");
    Bind(distb_lbl, L"distb_lbl");
    Bind(Label1, L"Label1");
    Bind(Label2, L"Label2");
    Bind(Label3, L"Label3");
    Bind(Label4, L"Label4");
    Bind(Label5, L"Label5");
    Bind(Label6, L"Label6");
    Bind(Label7, L"Label7");
    Bind(Label8, L"Label8");
    Bind(rbase_txt, L"rbase_txt");
    Bind(gbase_txt, L"gbase_txt");
    Bind(bbase_txt, L"bbase_txt");
    Bind(r_txt, L"r_txt");
    Bind(g_txt, L"g_txt");
    Bind(b_txt, L"b_txt");
    Bind(diffr_lbl, L"diffr_lbl");
    Bind(diffg_lbl, L"diffg_lbl");
    Bind(diffb_lbl, L"diffb_lbl");

    OnDestroy = [this](TComponent& s) { FormDestroy(s); };
    AppEvt.OnActivate = [this](TComponent& s) { AppEvtActivate(s); };
    process_btn->OnClick = [this](TComponent& s) { process_btnClick(s); };
    filter_btn->OnClick = [this](TComponent& s) { filter_btnClick(s); };
    reset_btn->OnClick = [this](TComponent& s) { reset_btnClick(s); };
    showpic_btn->OnClick = [this](TComponent& s) { showpic_btnClick(s); };
    showmask_btn->OnClick = [this](TComponent& s) { showmask_btnClick(s); };
    load_btn->OnClick = [this](TComponent& s) { load_btnClick(s); };
    save_btn->OnClick = [this](TComponent& s) { save_btnClick(s); };
    WOD.Filter = L"JPEG|*.jpg;*.jpeg";
    dist_r->OnChange = [this](TComponent& s) { dist_rChange(s); };
    dist_g->OnChange = [this](TComponent& s) { dist_gChange(s); };
    dist_b->OnChange = [this](TComponent& s) { dist_bChange(s); };
    for (TImage32* view : {img, orgimg}) {
        view->OnMouseMove = [this](TImage32& s, UINT shift, int x, int y) { imgMouseMove(s, shift, x, y); };
        view->OnMouseDown = [this](TImage32& s, TMouseButton b, UINT shift, int x, int y) {
            imgMouseDown(s, b, shift, x, y);
        };
    }
}

TMainDlg::~TMainDlg()
{
    // While the whole form still exists, so that FormDestroy runs on it.
    DestroyHandle();
}

void TMainDlg::AppEvtActivate(TComponent&)
{
    AppEvt.OnActivate = nullptr;  // the set-up runs on the first activation only
    const std::wstring exe = ExecutablePath();
    RegisterExePath(Application().Title, exe);
    SetText(Application().Title + L" v" + GetVersionString(exe));
    dist_r->SetPosition(40);
    dist_g->SetPosition(40);
    dist_b->SetPosition(40);
    r_txt->SetText(L"0");
    g_txt->SetText(L"0");
    b_txt->SetText(L"0");
    diffr_lbl->SetCaption(L"0");
    diffg_lbl->SetCaption(L"0");
    diffb_lbl->SetCaption(L"0");
}

void TMainDlg::FormDestroy(TComponent&)
{
    mask_bmp.reset();
    pic_bmp.reset();
}

void TMainDlg::ShowLeftView()
{
    img->Assign(mask_shown ? mask_bmp.get() : pic_bmp.get());
}

void TMainDlg::process_btnClick(TComponent&)
{
    // The name stays wide all the way to the file system.
    const std::wstring name = filename_txt->Text();
    if (!WideFileExists(name)) return;

    mask_bmp.reset();
    pic_bmp.reset();
    mask_bmp = std::make_unique<TBitmap32>();
    pic_bmp = std::make_unique<TBitmap32>();

    const CentralColour centre{rbase_txt->Value(), gbase_txt->Value(), bbase_txt->Value()};
    {
        // The source image may have changed even when the load fails part way.
        struct Refresh {
            TImage32& view;
            ~Refresh() { view.Changed(); }
        } refresh{*orgimg};
        const Thresholds thresholds{dist_r->Position(), dist_g->Position(), dist_b->Position()};
        TJPEGImage jpeg;
        jpeg.LoadFromFile(std::filesystem::path(name));
        jpg_width = jpeg.Width();
        jpg_height = jpeg.Height();
        DrawAndScan(jpeg, centre, thresholds, GoImages{orgimg->Bitmap(), *mask_bmp, *pic_bmp});
    }
    ShowLeftView();
}

void TMainDlg::filter_btnClick(TComponent&)
{
    if (!mask_bmp) return;
    CleanMask(*mask_bmp);
    ApplyMask(orgimg->Bitmap(), *mask_bmp, *pic_bmp);
    ShowLeftView();
}

void TMainDlg::showpic_btnClick(TComponent&)
{
    mask_shown = false;
    img->Assign(pic_bmp.get());
}

void TMainDlg::showmask_btnClick(TComponent&)
{
    mask_shown = true;
    img->Assign(mask_bmp.get());
}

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
    const bool has_extension = dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
    const std::wstring extension = has_extension ? name.substr(dot) : std::wstring();
    return extension == L".jpg" || extension == L".jpeg" ? name : name + L".jpg";
}

// The chosen name goes on as wide text: a trip through the ANSI code page could turn it into
// the name of no file, or of another one.
void TMainDlg::load_btnClick(TComponent& Sender)
{
    if (!WOD.RunDialog()) return;
    filename_txt->SetText(WOD.FileName());
    dist_r->SetPosition(40);
    dist_g->SetPosition(40);
    dist_b->SetPosition(40);
    mask_shown = false;
    process_btnClick(Sender);
}

void TMainDlg::save_btnClick(TComponent&)
{
    TJPEGImage jpeg;
    if (!WOD.RunDialog()) return;
    jpeg.Assign(pic_bmp.get());
    jpeg.SaveToFile(std::filesystem::path(NameWithJpegExtension(WOD.FileName())));
}

void TMainDlg::imgMouseMove(TImage32& Sender, UINT, int X, int Y)
{
    const RECT source_rect = orgimg->GetBitmapRect();
    if (X < 0 || X >= source_rect.right || Y < 0 || Y >= source_rect.bottom) return;
    const RECT rect = Sender.GetBitmapRect();
    if (rect.right <= 0 || rect.bottom <= 0) return;
    const TBitmap32& source = orgimg->Bitmap();
    const auto col = static_cast<std::int64_t>(X) * jpg_width / rect.right;
    const auto row = static_cast<std::int64_t>(Y) * jpg_height / rect.bottom;
    if (col >= source.Width() || row >= source.Height()) return;
    const TColor32 c = source.ReadPixel(static_cast<std::int32_t>(col), static_cast<std::int32_t>(row));
    r_txt->SetText(std::to_wstring(RedOf32(c)));
    g_txt->SetText(std::to_wstring(GreenOf32(c)));
    b_txt->SetText(std::to_wstring(BlueOf32(c)));
    // Read back from the boxes: an empty or typed central value counts as the box says.
    const auto distance = [](const TIntegerEdit& probe, const TIntegerEdit& centre) {
        return std::to_wstring(std::abs(std::int64_t{probe.Value()} - centre.Value()));
    };
    diffr_lbl->SetCaption(distance(*r_txt, *rbase_txt));
    diffg_lbl->SetCaption(distance(*g_txt, *gbase_txt));
    diffb_lbl->SetCaption(distance(*b_txt, *bbase_txt));
}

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
