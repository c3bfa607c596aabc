// The error that every failing libjpeg call turns into.
#pragma once

#include "Errors.h"

#include <string>

// libjpeg failed; the message is "Erreur JPEG #<code>" with libjpeg's version-62 message code.
class EJPEG : public Exception {
public:
    explicit EJPEG(int code) : Exception("Erreur JPEG #" + std::to_string(code)), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};
