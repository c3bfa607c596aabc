// The main window: file name box and buttons, thresholds, central colour, the colour probe,
// and the two image views; it holds the engine's working images.
#pragma once

#include "dialogs/C_WideDialogs.h"
#include "engine/pixels/Bitmap32.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/GroupBox.h"
#include "ui/Image32.h"
#include "ui/IntegerEdit.h"
#include "ui/Label.h"
#include "ui/TrackBar.h"

#include <cstdint>
#include <memory>
#include <span>

// The form description of the main window.
std::span<const TControlSpec> MainDlgControls();

class TMainDlg : public TForm {
public:
    TMainDlg();
    ~TMainDlg() override;

    // Controls, filled in by the form description (each row names its member).
    TImage32 *img, *orgimg;
    TGroupBox *GroupBox6, *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5, *GroupBox1;
    TEdit* filename_txt;
    TButton *load_btn, *process_btn, *filter_btn, *reset_btn, *save_btn, *showpic_btn, *showmask_btn;
    TTrackBar *dist_r, *dist_g, *dist_b;
    TLabel *distr_lbl, *distg_lbl, *distb_lbl;
    TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    TIntegerEdit *rbase_txt, *gbase_txt, *bbase_txt, *r_txt, *g_txt, *b_txt;
    TLabel *diffr_lbl, *diffg_lbl, *diffb_lbl;
    TApplicationEvents AppEvt;
    TWideOpenDialog WOD;  // the one file dialog, for Load and for Save

    // Engine state.
    std::int32_t jpg_width = 0;
    std::int32_t jpg_height = 0;
    std::unique_ptr<TBitmap32> mask_bmp;
    std::unique_ptr<TBitmap32> pic_bmp;
    bool mask_shown = false;

    // Handlers.
    void AppEvtActivate(TComponent& Sender);
    void FormDestroy(TComponent& Sender);
    void process_btnClick(TComponent& Sender);
    void filter_btnClick(TComponent& Sender);
    void showpic_btnClick(TComponent& Sender);
    void showmask_btnClick(TComponent& Sender);
    void reset_btnClick(TComponent& Sender);
    void load_btnClick(TComponent& Sender);
    void save_btnClick(TComponent& Sender);
    void imgMouseMove(TImage32& Sender, UINT Shift, int X, int Y);
    void imgMouseDown(TImage32& Sender, TMouseButton Button, UINT Shift, int X, int Y);
    void dist_rChange(TComponent& Sender);
    void dist_gChange(TComponent& Sender);
    void dist_bChange(TComponent& Sender);

private:
    // The left view shows the mask or the picture, as mask_shown says.
    void ShowLeftView();
};

// The name Save writes to: ".jpg" appended unless the name ends in ".jpg" or ".jpeg" exactly
// (case counts), an extension being the text from a last "." that follows every "\" and ":".
std::wstring NameWithJpegExtension(const std::wstring& name);

// The full path of this program's executable.
std::wstring ExecutablePath();
