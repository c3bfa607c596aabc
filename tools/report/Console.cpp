/*
 * Writes the tool's messages, reports and progress line, and counts the inputs done and failed.
 * Each public method takes the mutex, so threads can share one Console and their lines do not mix.
 * Messages first take the progress line off the terminal; Started, Succeeded and Failed draw it
 * anew from the counters. Finish removes it at the end.
 */
#include "tools/report/Console.h"

#include "files/FileData.h"
#include "tools/outputs/ImageFormats.h"
#include "tools/report/Messages.h"
#include "tools/platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

std::string Sentence(std::string message)
{
    // Letters, digits and UTF-8 bytes lie above '.', so "Disk full" gains a full stop, while a
    // closing '.', '!' or ')' stays as it is. The cast matters where char is signed: UTF-8 bytes
    // would be negative.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

std::string InputName(const std::filesystem::path& input)
{
    return IsStandardStream(input) ? "(standard input)" : DisplayName(input);
}

Console::Console(std::size_t inputs, bool reports_to_error_output)
    : inputs_(inputs), reports_to_error_output_(reports_to_error_output)
{
}

void Console::Error(const std::string& message)
{
    std::lock_guard lock(mutex_);
    ClearProgress();
    std::cerr << program_name << ": " << message << "\n";
}

void Console::Warning(const std::filesystem::path& input, const std::string& text)
{
    std::lock_guard lock(mutex_);
    ClearProgress();
    std::cerr << program_name << ": " << InputName(input) << ": warning: " << text << "\n";
}

void Console::Warning(const std::string& text)
{
    std::lock_guard lock(mutex_);
    ClearProgress();
    std::cerr << program_name << ": warning: " << text << "\n";
}

void Console::Report(const std::string& text)
{
    std::lock_guard lock(mutex_);
    // After the first failure later reports are dropped, so the loss is told once.
    if (output_lost_) return;
    ClearProgress();
    if (reports_to_error_output_) {
        std::cerr << text << std::flush;
        return;
    }
    // Cleared so that a number left by some earlier call is not given as the reason; the flush
    // makes a failed write show here.
    errno = 0;
    std::cout << text << std::flush;
    if (std::cout) return;
    output_lost_ = true;
    const std::string reason = errno ? std::strerror(errno) : "it cannot be written";
    std::cerr << program_name << ": standard output: " << Sentence(reason) << "\n";
}

bool Console::OutputLost()
{
    std::lock_guard lock(mutex_);
    return output_lost_;
}

void Console::Started(std::string_view input_name)
{
    std::lock_guard lock(mutex_);
    try {
        current_ = input_name;
    } catch (const std::bad_alloc&) {
        // Lack of memory costs only the name in the progress line, not the input.
        current_.clear();
    }
    ShowProgress();
}

void Console::Succeeded(std::uint64_t pixels)
{
    std::lock_guard lock(mutex_);
    ++done_;
    pixels_done_ += pixels;
    ShowProgress();
}

void Console::Failed(std::string_view input_name, const std::exception& error) noexcept
{
    // Making the text may itself run out of memory, which must not end the batch.
    std::string message;
    try {
        message = Sentence(FailureText(error));
    } catch (const std::bad_alloc&) {
        message.clear();
    }
    std::lock_guard lock(mutex_);
    // A failed input counts as done too, so the count can still reach the total.
    ++done_;
    ++failures_;
    ClearProgress();
    // An empty message means its text could not be made; the literal needs no memory.
    const std::string_view reason = message.empty() ? std::string_view("Out of memory.") : std::string_view(message);
    std::cerr << program_name << ": " << input_name << ": " << reason << "\n";
    ShowProgress();
}

std::size_t Console::Failures()
{
    std::lock_guard lock(mutex_);
    return failures_;
}

void Console::Finish()
{
    std::lock_guard lock(mutex_);
    ClearProgress();
    std::cerr << std::flush;
}

namespace {

// The end of a long name, cut where a character begins, so that the line fits a terminal.
std::string_view EndOf(std::string_view name)
{
    // Counted in bytes. A 50-byte name is cut at byte 10, or later if that byte continues a UTF-8
    // character, so the result may be shorter than 40.
    constexpr std::size_t most = 40;
    if (name.size() <= most) return name;
    std::size_t cut = name.size() - most;
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
    return name.substr(cut);
}

std::string OneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

// The caller holds the lock. With one input, or no terminal, nothing is drawn and progress_length_
// stays 0.
void Console::ShowProgress() noexcept
{
    if (inputs_ <= 1 || !platform::ErrorIsTerminal()) return;
    try {
        std::string line =
            std::string(program_name) + ": " + std::to_string(done_) + " of " + std::to_string(inputs_) + " done";
        if (failures_) line += ", " + std::to_string(failures_) + " failed";
        if (!current_.empty() && done_ < inputs_)
            line += ", " + std::string(current_.size() > EndOf(current_).size() ? "..." : "") +
                    std::string(EndOf(current_));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Nothing done or no time passed gives no rate. 10 inputs and 48,000,000 pixels in 4 s
        // show as 2.5 photos/s and 12.0 megapixels/s.
        if (done_ > 0 && seconds > 0) {
            line += ", " + OneDecimal(static_cast<double>(done_) / seconds) + " photos/s (" +
                    OneDecimal(static_cast<double>(pixels_done_) / 1e6 / seconds) + " megapixels/s)";
        }
        // The old line goes only once the new one is complete, so running out of memory while
        // building it leaves the old line and its length matched.
        ClearProgress();
        std::cerr << "\r" << line << std::flush;
        progress_length_ = line.size();
    } catch (const std::bad_alloc&) {
        // The progress line waits for the next INPUT.
    }
}

void Console::ClearProgress()
{
    if (progress_length_) std::cerr << platform::EraseLine(progress_length_);
    // With the length at 0, a second call writes nothing and cannot erase a message printed since.
    progress_length_ = 0;
}
