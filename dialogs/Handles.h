// Move-only owners of the system handles that the dialog component holds.
#pragma once

#include <windows.h>

#include <utility>

// Traits: a static Empty() that gives the handle kind's "no handle" and a static Close(handle).
template <class Traits>
class TOwnedHandle {
public:
    using THandle = decltype(Traits::Empty());

    TOwnedHandle() = default;
    explicit TOwnedHandle(THandle handle) : handle_(handle) {}
    TOwnedHandle(TOwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, Traits::Empty())) {}
    TOwnedHandle& operator=(TOwnedHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, Traits::Empty());
        }
        return *this;
    }
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;
    ~TOwnedHandle() { reset(); }

    THandle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Traits::Empty(); }
    void reset()
    {
        if (handle_ != Traits::Empty())
            Traits::Close(std::exchange(handle_, Traits::Empty()));
    }

private:
    THandle handle_ = Traits::Empty();
};

struct TFindHandleTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { FindClose(handle); }
};
struct TWindowTraits {
    static HWND Empty() { return nullptr; }
    static void Close(HWND window) { DestroyWindow(window); }
};

// A handle of FindFirstFile, closed with FindClose.
using TFindHandle = TOwnedHandle<TFindHandleTraits>;
// A window that its owner destroys.
using TOwnedWindow = TOwnedHandle<TWindowTraits>;
