// The command line was wrong: the tool says how and exits with status 2.
#pragma once

#include <stdexcept>

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A first run with an INPUT and nothing else: the lines that say what to try, said as they are.
class FirstContact : public UsageError {
public:
    using UsageError::UsageError;
};
