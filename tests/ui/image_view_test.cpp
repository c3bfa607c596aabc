/*
 * Checks how TImage32 shows a bitmap and reports the mouse. The first test calls PlaceBitmap
 * alone, with sizes to fit into 400 by 300. The other two use a fixture that holds a form with one
 * view of that size: the drawing test has the view paint into memory and compares pixels, and the
 * mouse test sends window messages to its handle and looks at the events recorded.
 */
#include "tests/ui/TestForm.h"
#include "ui/Image32.h"
#include "windows/WinHandle.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PlaceBitmap, FitsTheBitmapIntoTheViewFromTheTopLeft)
{
    const struct {
        int w, h, drawn_w, drawn_h;
    } cases[] = {
        {640, 480, 400, 300},
        {800, 600, 400, 300},
        {1024, 768, 400, 300},
        {4000, 3000, 400, 300},
        {1920, 1080, 400, 225},
        {600, 800, 225, 300},
        {100, 100, 300, 300},
        {333, 1000, 100, 300},
        {3000, 2000, 400, 267},
        // Exact halves go to the even neighbour.
        {401, 600, 200, 300},
        {403, 600, 202, 300},
        {800, 301, 400, 150},
        {800, 303, 400, 152},
        // Nothing to draw.
        {0, 100, 0, 0},
        {100, 0, 0, 0},
        {1, 100000, 0, 300},
    };
    // The expected sizes come from the smaller of 400/w and 300/h, which may also enlarge.
    // 3000x2000 scales by 400/3000, so the height is 266.67 and rounds to 267; 1x100000 scales by
    // 0.003, so the width rounds to 0 while the height stays 300.
    for (const auto& c : cases) {
        const RECT r = PlaceBitmap(400, 300, c.w, c.h);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, c.drawn_w) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.drawn_h) << c.w << "x" << c.h;
    }
}

namespace {

struct ViewFixture : ::testing::Test {
    void SetUp() override { InitTestApplication(); }
    TestForm form{{{TControlKind::Image, L"view", nullptr, 0, 0, 400, 300, L"", 0}}};
    // Has to stay declared after form, which it is taken from: members are initialised in order of
    // declaration.
    TImage32& view = form.Component<TImage32>(L"view");
};

// What the view paints, read back through WM_PRINTCLIENT into a 32-bit DIB.
std::vector<TColor32> Painted(const TImage32& view)
{
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, so pixel (x, y) lies at y * 400 +
    // x.
    info.bmiHeader = {sizeof info.bmiHeader, 400, -300, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const TGdiObject dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const TMemoryDC dc(CreateCompatibleDC(nullptr));
    const HGDIOBJ old = SelectObject(dc.get(), dib.get());
    SendMessageW(view.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
    // GDI may batch its drawing; after the flush the pixels are in memory and can be read
    // directly.
    GdiFlush();
    std::vector<TColor32> pixels(static_cast<const TColor32*>(bits), static_cast<const TColor32*>(bits) + 400 * 300);
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back before dib is
    // released.
    SelectObject(dc.get(), old);
    // The top byte means nothing in a BI_RGB bitmap; cleared, the pixels compare with plain
    // 0xRRGGBB.
    for (auto& p : pixels) p &= 0xFFFFFFu;
    return pixels;
}

}  // namespace

TEST_F(ViewFixture, DrawsNearestNeighbourInTheDrawnRectangleAndTheWindowColourElsewhere)
{
    TBitmap32 source;
    source.SetSize(2, 2);
    source.WritePixel(0, 0, 0xFF112233u);
    source.WritePixel(1, 0, 0xFF445566u);
    source.WritePixel(0, 1, 0xFF778899u);
    source.WritePixel(1, 1, 0xFFAABBCCu);
    view.Assign(&source);
    source.WritePixel(0, 0, 0xFF000000u);  // the view keeps its own copy
    EXPECT_EQ(view.Bitmap().ReadPixel(0, 0), 0xFF112233u);

    const RECT drawn = view.GetBitmapRect();
    EXPECT_EQ(drawn.right, 300);
    EXPECT_EQ(drawn.bottom, 300);
    const auto pixels = Painted(view);
    const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 400 + x)]; };
    // GetSysColor gives 0x00BBGGRR, so red and blue change places: 0xC8D0D4 becomes 0xD4D0C8.
    const TColor32 window = (GetSysColor(COLOR_WINDOW) & 0xFF) << 16 | (GetSysColor(COLOR_WINDOW) & 0xFF00) |
                            (GetSysColor(COLOR_WINDOW) >> 16 & 0xFF);
    // The source is 2 pixels wide and drawn 300 wide, so column 149 still shows the first and 150
    // starts the second.
    EXPECT_EQ(at(0, 0), 0x112233u);
    EXPECT_EQ(at(149, 149), 0x112233u);
    EXPECT_EQ(at(150, 0), 0x445566u);
    EXPECT_EQ(at(299, 0), 0x445566u);
    EXPECT_EQ(at(0, 299), 0x778899u);
    EXPECT_EQ(at(299, 299), 0xAABBCCu);
    EXPECT_EQ(at(300, 0), window);
    EXPECT_EQ(at(399, 299), window);

    view.Assign(nullptr);
    EXPECT_EQ(view.Bitmap().Width(), 0);
    EXPECT_EQ(view.GetBitmapRect().right, 0);
    EXPECT_EQ(Painted(view)[0], window);
}

TEST_F(ViewFixture, MouseEventsWithCaptureOnTheLeftButton)
{
    struct Event {
        char kind;
        TMouseButton button;
        int x, y;
    };
    std::vector<Event> events;
    view.OnMouseDown = [&](TImage32&, TMouseButton b, UINT, int x, int y) { events.push_back({'d', b, x, y}); };
    // A move comes with no button; mbLeft is a filler.
    view.OnMouseMove = [&](TImage32&, UINT, int x, int y) { events.push_back({'m', TMouseButton::mbLeft, x, y}); };
    view.OnMouseUp = [&](TImage32&, TMouseButton b, UINT, int x, int y) { events.push_back({'u', b, x, y}); };

    SendMessageW(view.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    EXPECT_EQ(GetCapture(), view.Handle());
    // Captured, the view reports positions outside itself, negative ones included.
    SendMessageW(view.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, 450));
    SendMessageW(view.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(-5, 450));
    EXPECT_EQ(GetCapture(), nullptr);
    SendMessageW(view.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(7, 8));
    EXPECT_EQ(GetCapture(), nullptr);

    // Fatal on a mismatch, because the lines below index four events.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, 'd');
    EXPECT_EQ(events[0].button, TMouseButton::mbLeft);
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[1].kind, 'm');
    // -5 travels as the low word 0xFFFB; read without its sign it would come out as 65531.
    EXPECT_EQ(events[1].x, -5);
    EXPECT_EQ(events[1].y, 450);
    EXPECT_EQ(events[2].kind, 'u');
    EXPECT_EQ(events[3].button, TMouseButton::mbRight);
    EXPECT_EQ(events[3].y, 8);
}
