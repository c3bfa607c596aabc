// What every part of a form has in common: a name, and the event type that hands its sender on.
#pragma once

#include <functional>
#include <string>

class TComponent {
public:
    virtual ~TComponent() = default;
    TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::wstring Name;
};

// Handlers take the component that fired them; most ignore it.
using TNotifyEvent = std::function<void(TComponent& Sender)>;
