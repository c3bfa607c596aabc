// The error that every failing libjpeg call turns into.
#pragma once

#include "base/Errors.h"

#include <string>
#include <utility>

// Progressive files with more scans than this are refused. Each scan costs libjpeg a pass over
// the whole frame, so a small file of empty scans could hold the decoder for minutes; real files
// have about ten (the usual script: 10 for colour, 6 for grey), and encoders that split the
// coefficients more finely stay in the tens.
constexpr int max_jpeg_scans = 100;

// libjpeg failed; the message is "Erreur JPEG #<code>" with libjpeg's version-62 message code,
// as the window shows it. Text() holds libjpeg's own English words for the failure, for the
// command-line tool. Failures of our own have codes past libjpeg's and a message that says
// what happened.
class EJPEG : public Exception {
public:
    static constexpr int too_many_scans = 1000;  // past max_jpeg_scans
    static constexpr int changed = 1001;         // the file changed between loading and decoding
    struct Own {};

    explicit EJPEG(int code, std::string text = {})
        : Exception("Erreur JPEG #" + std::to_string(code)), code_(code), text_(std::move(text))
    {
    }
    EJPEG(Own, int code, const std::string& message) : Exception(message), code_(code) {}
    int Code() const { return code_; }
    const std::string& Text() const { return text_; }

private:
    int code_;
    std::string text_;
};
