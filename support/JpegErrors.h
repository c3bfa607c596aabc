// The error that every failing libjpeg call turns into.
#pragma once

#include "Errors.h"

#include <string>
#include <utility>

// libjpeg failed; the message is "Erreur JPEG #<code>" with libjpeg's version-62 message code,
// as the window shows it. Text() holds libjpeg's own English words for the failure, for the
// command-line tool.
class EJPEG : public Exception {
public:
    explicit EJPEG(int code, std::string text = {})
        : Exception("Erreur JPEG #" + std::to_string(code)), code_(code), text_(std::move(text))
    {
    }
    int Code() const { return code_; }
    const std::string& Text() const { return text_; }

private:
    int code_;
    std::string text_;
};
