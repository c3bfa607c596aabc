// A window message as handlers and hooks see it, with the result they give back (Windows).
#pragma once

#include <windows.h>

#include <functional>

struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// A hook on the messages of a window; true: the message was consumed.
using TWindowHook = std::function<bool(TMessage&)>;
