#include "jpeg/RowParts.h"

#include "base/Sizes.h"
#include "base/Threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

namespace {

constexpr double pass_over = pass_over_percent / 100.0;
constexpr std::int32_t fewest_part_rows = 4 * band_rows;

std::int32_t BandEdge(std::int32_t row)
{
    return std::max(row, 0) / band_rows * band_rows;
}

// Part k, from row r(k), takes pass_over * r(k) + r(k+1) - r(k): the same time T for every
// part makes r(k+1) = T + kept * r(k), kept = 1 - pass_over, and r(parts) = height gives T.
double PartTime(std::int32_t height, std::int32_t first_row, int parts)
{
    const double kept_to_the_parts = std::pow(1 - pass_over, parts);
    return (height - kept_to_the_parts * first_row) * pass_over / (1 - kept_to_the_parts);
}

// Rows [first, end) of a started decoder, band by band; stops early once `stop` is set, which a
// receiver that does not go on sets for every part.
void DecodePart(JpegDecoder& decoder, std::int32_t width, std::int32_t first, std::int32_t end, int part,
                const PartBandReady& band_ready, std::atomic<bool>& stop)
{
    std::vector<TColor32> rows(sizes::pixels(band_rows, width));
    for (std::int32_t band = first; band < end && !stop; band += band_rows) {
        const std::int32_t band_end = std::min(band + band_rows, end);
        decoder.ReadRows(band, band_end, [&](std::int32_t y) { return rows.data() + sizes::pixels(y - band, width); });
        if (!band_ready(part, band, band_end - band, rows.data())) stop = true;
    }
}

}  // namespace

std::vector<std::int32_t> PartStarts(std::int32_t height, std::int32_t first_row, int parts)
{
    first_row = BandEdge(first_row);
    if (first_row >= height) return {height};
    parts = std::max(parts, 1);
    const double time = PartTime(height, first_row, parts);
    std::vector<std::int32_t> starts{first_row};
    double start = first_row;
    for (int part = 1; part < parts; ++part) {
        start = time + (1 - pass_over) * start;
        const std::int32_t edge = BandEdge(static_cast<std::int32_t>(std::lround(start / band_rows)) * band_rows);
        if (edge > starts.back() && edge < height) starts.push_back(edge);
    }
    starts.push_back(height);
    return starts;
}

int PartsThatPay(std::int32_t height, std::int32_t first_row, int cores)
{
    first_row = BandEdge(first_row);
    const int most = std::min(cores, std::max(1, (height - first_row) / fewest_part_rows));
    int parts = 1;
    while (parts < most && PartTime(height, first_row, parts) >= 1.02 * PartTime(height, first_row, parts + 1)) ++parts;
    return parts;
}

std::string RunParts(std::size_t count, const DecodeOnePart& decode_part)
{
    std::atomic<bool> stop = false;
    std::vector<std::exception_ptr> failures(count);
    std::vector<std::string> warnings(count);
    std::atomic<std::size_t> next_part = 0;
    const auto run = [&]() noexcept {
        for (std::size_t i; (i = next_part++) < count && !stop;) {
            try {
                warnings[i] = decode_part(i, stop);
            } catch (...) {
                failures[i] = std::current_exception();
                stop = true;
            }
        }
    };
    // Where the system refuses threads, the parts left run here.
    threads::Workers workers(count > 0 ? count - 1 : 0, run);
    run();
    workers.Join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    for (const std::string& warning : warnings)
        if (!warning.empty()) return warning;
    return {};
}

std::string DecodeRowParts(const std::vector<std::int32_t>& starts, std::int32_t width,
                           const NewPartDecoder& new_decoder, const PartBandReady& band_ready)
{
    const std::size_t count = starts.size() < 2 ? 0 : starts.size() - 1;
    return RunParts(count, [&](std::size_t i, std::atomic<bool>& stop) {
        const int part = static_cast<int>(i);
        const std::unique_ptr<JpegDecoder> decoder = new_decoder(part);
        if (starts[i] > 0) decoder->SkipRows(starts[i]);
        DecodePart(*decoder, width, starts[i], starts[i + 1], part, band_ready, stop);
        // The data below the last part's rows is checked; the others' is the next part's.
        if (i + 1 == count && !stop) decoder->Finish();
        return decoder->Warning();
    });
}
