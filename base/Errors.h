// The exception kinds that the program reports to the user. Every one carries the text the
// user reads; the window's error box shows what() as it is (plus its full stop rule).
#pragma once

#include <stdexcept>
#include <string>

// Base of every error the program raises on purpose.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A working image could not be allocated.
class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};
