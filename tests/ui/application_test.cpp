/*
 * Checks how an exception becomes the text of the error box, and how the application object
 * dispatches its events and hooks. The fixture prepares the one Application() the tests share and
 * takes the exception handler off afterwards. Input goes through SendMessageW, which returns only
 * when the window has handled the message, so results can be checked on the next line. The box
 * test is the exception: it needs a second thread to press OK.
 */
#include "base/Errors.h"
#include "tests/common/ErrorBoxCloser.h"
#include "tests/ui/TestForm.h"
#include "ui/Button.h"
#include "ui/Image32.h"

#include <gtest/gtest.h>

TEST(ErrorBox, FullStopWhenTheLastCharacterSortsAfterTheDot)
{
    // The last character is compared with the dot by code: '/' (0x2F) and '3' (0x33) lie above '.'
    // (0x2E) and get a full stop, while '-' (0x2D), ')' and a space lie below and don't. An empty
    // message stays empty.
    const struct {
        const wchar_t* message;
        const wchar_t* shown;
    } cases[] = {
        {L"Erreur JPEG #53", L"Erreur JPEG #53."},
        {L"File not found", L"File not found."},
        {L"Done.", L"Done."},
        {L"Really!", L"Really!"},
        {L"(see above)", L"(see above)"},
        {L"Trailing ", L"Trailing "},
        {L"a-", L"a-"},
        {L"pour '%s'", L"pour '%s'"},
        {L"a/", L"a/."},
        {L"caf\u00e9", L"caf\u00e9."},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageWithFullStop(c.message), c.shown);
}

TEST(ErrorBox, MessagesComeFromUtf8)
{
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // 'e' of "er" would become part of \xA9.
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(Exception("Impossible de cr\xC3\xA9"
                                                                 "er"))),
              L"Impossible de cr\u00e9er");
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(std::bad_alloc())), L"Out of memory");
}

namespace {

struct ApplicationFixture : ::testing::Test {
    void SetUp() override { InitTestApplication(); }
    // The handler may hold references to a test's locals, which are gone by now, so it must not
    // stay on the shared object.
    void TearDown() override { Application().OnException = nullptr; }
};

}  // namespace

TEST_F(ApplicationFixture, AnErrorThatEscapesAHandlerGoesToTheReporterAndTheProgramGoesOn)
{
    TestForm form({{TControlKind::Button, L"button", nullptr, 8, 8, 75, 25, L"Fail", 0}});
    std::vector<std::wstring> reported;
    Application().OnException = [&](std::exception_ptr e) { reported.push_back(ExceptionMessage(e)); };
    int clicks = 0;
    form.Component<TButton>(L"button").OnClick = [&](TComponent&) {
        ++clicks;
        throw EOutOfMemory("Out of memory for 100000 x 100000 pixels");
    };
    SendMessageW(form.Component<TButton>(L"button").Handle(), BM_CLICK, 0, 0);
    // The second click shows that the first exception left the form working.
    SendMessageW(form.Component<TButton>(L"button").Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], L"Out of memory for 100000 x 100000 pixels");
}

TEST_F(ApplicationFixture, ActivationFiresOnBecomingActiveAndAHandlerMayDetachItself)
{
    TApplicationEvents events;
    int fired = 0;
    events.OnActivate = [&](TComponent&) {
        // Counted before the reset, which may destroy the running lambda and its captures.
        ++fired;
        events.OnActivate = nullptr;
    };
    TestForm form({});
    SendMessageW(form.Handle(), WM_ACTIVATEAPP, FALSE, 0);
    SendMessageW(form.Handle(), WM_ACTIVATEAPP, TRUE, 0);
    SendMessageW(form.Handle(), WM_ACTIVATEAPP, TRUE, 0);
    SendMessageW(form.Handle(), WM_ACTIVATEAPP, FALSE, 0);
    SendMessageW(form.Handle(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(fired, 1);
}

TEST_F(ApplicationFixture, HooksSeeTheApplicationWindowsMessages)
{
    std::vector<UINT> seen;
    const int id = Application().HookMainWindow([&](TMessage& m) {
        seen.push_back(m.Msg);
        m.Result = 42;
        return m.Msg == WM_USER + 7;
    });
    EXPECT_EQ(SendMessageW(Application().Handle(), WM_USER + 7, 0, 0), 42);
    Application().UnhookMainWindow(id);
    SendMessageW(Application().Handle(), WM_USER + 7, 0, 0);
    // The hook records whatever it sees, so this also fails if another message arrives while it is
    // installed.
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 7});
}

TEST_F(ApplicationFixture, TheRealErrorBoxCancelsTheMouseCaptureFirst)
{
    TestForm form({{TControlKind::Image, L"view", nullptr, 0, 0, 100, 100, L"", 0}});
    auto& view = form.Component<TImage32>(L"view");
    view.OnMouseDown = [](TImage32&, TMouseButton, UINT, int, int) { throw Exception("Erreur JPEG #53"); };
    // Started before the click, because that SendMessageW doesn't return until the box is closed.
    // The title must equal the one InitTestApplication sets.
    ErrorBoxCloser closer(L"UiTest");
    SendMessageW(view.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(closer.Finish(), L"Erreur JPEG #53.");
    EXPECT_TRUE(closer.HadIcon());
}
