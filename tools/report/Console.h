// What the tool says while it runs: warnings and failures on the error output, each after the
// INPUT's name; the reports of --stats and --explain on the standard output, or on the error
// output when an image goes to the standard output; and, on a terminal, a progress line that
// the other lines keep clear of. Every worker may use it at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

class Console {
public:
    // The progress line is shown for more than one INPUT, on a terminal.
    Console(std::size_t inputs, bool reports_to_error_output);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // "selkora-cli: <message>": for what concerns no INPUT of its own.
    void Error(const std::string& message);
    // "selkora-cli: <input>: warning: <text>", or without an INPUT "selkora-cli: warning: <text>".
    void Warning(const std::filesystem::path& input, const std::string& text);
    void Warning(const std::string& text);
    // Lines for the standard output (the error output while an image goes there), as they are.
    // Once the standard output cannot be written (a pipe whose reader is gone), that is said
    // once and the rest is dropped.
    void Report(const std::string& text);
    bool OutputLost();

    // An INPUT begun, which the progress line names.
    void Started(std::string_view input_name);
    // One more INPUT done, of that many pixels; a failure says "selkora-cli: <input>: <message>" with a full stop. A
    // failure is said even when memory has run out, the reason then being "Out of memory".
    void Succeeded(std::uint64_t pixels);
    void Failed(std::string_view input_name, const std::exception& error) noexcept;
    std::size_t Failures();

    // Takes the progress line off the terminal, at the end.
    void Finish();

private:
    void ShowProgress() noexcept;
    void ClearProgress();

    std::mutex mutex_;
    const std::size_t inputs_;
    const bool reports_to_error_output_;
    std::size_t done_ = 0, failures_ = 0;
    std::uint64_t pixels_done_ = 0;
    std::string current_;  // the INPUT begun last
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::size_t progress_length_ = 0;  // of the progress line on the terminal, 0 when none
    bool output_lost_ = false;
};

// The program's name, which starts every line on the error output.
inline constexpr const char* program_name = "selkora-cli";

// An INPUT as the lines name it: its name, or "(standard input)" for "-".
std::string InputName(const std::filesystem::path& input);

// Messages end with a full stop, as the window shows them.
std::string Sentence(std::string message);
