// A helper of the end-to-end test: under the same Wine server as the program, it finds the
// program's windows and tells where things are on the screen and what a message box says.
//   window_probe centre "<window title>" "<control>"   screen centre of a child control, found
//                                                      by its text, or as "view:N" or "edit:N",
//                                                      the Nth image view or edit box counted
//                                                      from the top left
//   window_probe wait "<window title>" <seconds>       waits until a top-level window has it
//   window_probe text "<window title>"                 the message text of a message box
//   window_probe press "<window title>" <button id>    presses a button of a dialog
//   window_probe close "<window title>"                closes a window as its close box does
//   window_probe shortcut "<.lnk file>"                the file that a shortcut starts
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

struct TitleSearch {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<TitleSearch*>(data);
    if (IsWindowVisible(window) && TextOf(window) == search.title) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

HWND TopLevel(const std::wstring& title)
{
    TitleSearch search{title};
    EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM data)
{
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

// A control by its text, or as "view:N" / "edit:N": the Nth of that kind, top to bottom and
// left to right.
HWND Control(HWND top, const std::wstring& name)
{
    const std::vector<HWND> children = Children(top);
    const size_t colon = name.find(L':');
    if (colon != std::wstring::npos && (name.rfind(L"view", 0) == 0 || name.rfind(L"edit", 0) == 0)) {
        const std::wstring class_part = name.rfind(L"view", 0) == 0 ? L"Image" : L"Edit";
        std::vector<HWND> found;
        for (HWND child : children)
            if (ClassOf(child).find(class_part) != std::wstring::npos) found.push_back(child);
        std::sort(found.begin(), found.end(), [](HWND a, HWND b) {
            RECT ra, rb;
            GetWindowRect(a, &ra);
            GetWindowRect(b, &rb);
            return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
        });
        const size_t index = std::stoul(name.substr(colon + 1)) - 1;
        return index < found.size() ? found[index] : nullptr;
    }
    for (HWND child : children)
        if (TextOf(child) == name) return child;
    return nullptr;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "window_probe: %s\n", what);
    return 1;
}

template <class Interface>
struct ComPointer {
    ~ComPointer()
    {
        if (p) p->Release();
    }
    Interface* p = nullptr;
};

int PrintShortcutTarget(const wchar_t* file)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("no COM");
    int result = 1;
    {
        ComPointer<IShellLinkW> link;
        ComPointer<IPersistFile> stored;
        wchar_t target[MAX_PATH] = {};
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link.p))) ||
            FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&stored.p))) ||
            FAILED(stored.p->Load(file, STGM_READ)) || FAILED(link.p->GetPath(target, MAX_PATH, nullptr, 0))) {
            Fail("cannot read the shortcut");
        } else {
            std::printf("%ls\n", target);
            result = 0;
        }
    }
    CoUninitialize();
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) return Fail("usage: centre|wait|text|press TITLE [...]");
    const std::wstring command = argv[1];
    const std::wstring title = argv[2];
    if (command == L"shortcut") return PrintShortcutTarget(argv[2]);
    if (command == L"wait") {
        const DWORD limit = GetTickCount() + 1000u * (argc > 3 ? _wtoi(argv[3]) : 20);
        while (!TopLevel(title)) {
            if (GetTickCount() > limit) return Fail("no such window");
            Sleep(100);
        }
        return 0;
    }
    const HWND top = TopLevel(title);
    if (!top) return Fail("no such window");
    if (command == L"centre" && argc > 3) {
        const HWND control = Control(top, argv[3]);
        if (!control) return Fail("no such control");
        RECT r;
        GetWindowRect(control, &r);
        std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return 0;
    }
    if (command == L"text") {
        const HWND message = GetDlgItem(top, 0xFFFF);
        if (!message) return Fail("no message text");
        std::printf("%ls\n", TextOf(message).c_str());
        return 0;
    }
    if (command == L"press" && argc > 3) {
        PostMessageW(top, WM_COMMAND, MAKEWPARAM(_wtoi(argv[3]), BN_CLICKED), 0);
        return 0;
    }
    if (command == L"close") {
        PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    return Fail("unknown command");
}
