// The error that every failing libjpeg call turns into.
#pragma once

#include "base/Errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
    static constexpr int not_a_jpeg = 53;           // libjpeg's JERR_NO_SOI: no start-of-image marker
    static constexpr int too_many_scans = 1000;     // past max_jpeg_scans
    static constexpr int changed = 1001;            // the file changed between loading and decoding
    static constexpr int too_much_metadata = 1002;  // past max_metadata_bytes
    struct Own {};

    explicit EJPEG(int code, std::string text = {})
        : Exception("Erreur JPEG #" + std::to_string(code)), code_(code), text_(std::move(text))
    {
    }
    EJPEG(Own, int code, const std::string& message) : Exception(message), code_(code) {}
    int Code() const { return code_; }
    const std::string& Text() const { return text_; }

    // For data that is no JPEG stream at all (not_a_jpeg): its first bytes, at most
    // first_bytes_kept, which tell a reader what it is instead.
    static constexpr std::size_t first_bytes_kept = 12;
    const std::vector<std::uint8_t>& FirstBytes() const { return first_bytes_; }
    void SetFirstBytes(std::vector<std::uint8_t> bytes) { first_bytes_ = std::move(bytes); }

private:
    int code_;
    std::string text_;
    std::vector<std::uint8_t> first_bytes_;
};
