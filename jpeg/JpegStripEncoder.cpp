#include "jpeg/JpegStripEncoder.h"

#include "base/Sizes.h"
#include "jpeg/JpegErrorFrame.h"
#include "jpeg/StripCoder.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace {

// Bytes handed to the sink at a time, as JPEGEncoder's buffer holds.
constexpr std::size_t sink_piece = std::size_t{1} << 18;

EJPEG LibjpegError(int code)
{
    jpeg_frame::ErrorManager errors{};
    jpeg_frame::InitErrors(errors);
    errors.pub.msg_code = code;
    return jpeg_frame::Failure(errors);
}

// Rows come into bands of whole MCU rows; each band is coded in strips, of whole MCU rows of
// the width, or along its one MCU row in runs of MCUs. A strip's own set-up (three small
// encodes and two reads beside its own encode) costs little beside 32K pixels; narrow strips
// keep what each worker holds small.
constexpr std::int64_t strip_pixels = std::int64_t{1} << 15;

struct Band {
    std::vector<TColor32> pixels;
    std::int32_t rows = 0;
    int strips_left = 0;  // not coded yet, under the mutex
};

struct Strip {
    Band* band = nullptr;
    std::int32_t first_column = 0, columns = 0;
    strips::CodedStrip coded;
    std::exception_ptr failure;
    bool ready = false;  // coded or failed, under the mutex
};

}  // namespace

struct JpegStripEncoder::State {
    std::int32_t width, height;
    int quality, sampling;
    ByteSink sink;
    strips::Tables tables;
    std::int32_t band_rows = 0, strip_columns = 0;
    std::size_t most_strips = 0;  // in flight
    std::int32_t rows_in = 0;

    std::vector<std::unique_ptr<Band>> bands;  // each free once its strips are coded
    Band* filling = nullptr;
    std::deque<std::unique_ptr<Strip>> in_flight;  // in the picture's order
    std::vector<std::unique_ptr<Strip>> spare;

    std::mutex mutex;
    std::condition_variable work_ready, strip_ready;
    std::deque<Strip*> to_code;
    bool stop = false;

    std::array<baseline::ComponentCoder, 3> predictions;  // where the strips joined so far end
    baseline::BitString first_mcu;
    baseline::StuffedBytes out;
    std::unique_ptr<strips::StripCoder> own_coder;  // where no worker started
    threads::Workers workers;

    State(std::int32_t width_, std::int32_t height_, const JpegEncoding& encoding, ByteSink sink_)
        : width(width_),
          height(height_),
          quality(encoding.quality),
          sampling(encoding.sampling),
          sink(std::move(sink_)),
          tables(strips::Tables::Standard(encoding.sampling)),
          predictions(tables.Coders())
    {
    }
    ~State()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        work_ready.notify_all();
        workers.Join();
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void Lay(const StripLayout& layout, std::size_t worker_count)
    {
        const LumaSampling luma = LumaSamplingOf(sampling);
        const std::int32_t mcu_width = 8 * luma.horizontal, mcu_height = 8 * luma.vertical;
        const std::int64_t mcus_across = (std::int64_t{width} + mcu_width - 1) / mcu_width;
        // The row cut evenly into runs of about strip_pixels.
        const std::int64_t runs = std::max<std::int64_t>(mcus_across * mcu_width * mcu_height / strip_pixels, 1);
        const std::int64_t chosen = (mcus_across + runs - 1) / runs;
        const std::int64_t across =
            std::clamp<std::int64_t>(layout.mcu_columns > 0 ? layout.mcu_columns : chosen, 1, mcus_across);
        strip_columns = static_cast<std::int32_t>(std::min<std::int64_t>(across * mcu_width, width));
        // A strip narrower than the picture lies along one MCU row.
        band_rows = mcu_height * (across < mcus_across ? 1 : std::max(layout.mcu_rows, 1));
        const std::size_t per_band = static_cast<std::size_t>((mcus_across + across - 1) / across);
        const std::size_t busy = std::max<std::size_t>(worker_count, 1) + 2;
        bands.resize((busy + per_band - 1) / per_band + 2);
        most_strips = bands.size() * per_band;
    }

    void Work()
    {
        std::unique_ptr<strips::StripCoder> coder;
        for (;;) {
            Strip* strip = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex);
                work_ready.wait(lock, [this] { return stop || !to_code.empty(); });
                if (stop) return;
                strip = to_code.front();
                to_code.pop_front();
            }
            try {
                if (!coder) coder = std::make_unique<strips::StripCoder>(quality, sampling, tables);
                Code(*coder, *strip);
            } catch (...) {
                strip->failure = std::current_exception();
            }
            Done(*strip);
            strip_ready.notify_all();
        }
    }

    void Code(strips::StripCoder& coder, Strip& strip) const
    {
        coder.Code(strip.band->pixels.data() + strip.first_column, static_cast<std::size_t>(width), strip.columns,
                   strip.band->rows, strip.coded);
    }

    void Done(Strip& strip)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        strip.ready = true;
        --strip.band->strips_left;
    }

    // The filled band, cut into strips for the workers (or coded here where none started).
    void Submit()
    {
        Band& band = *filling;
        filling = nullptr;
        std::vector<Strip*> cut;
        for (std::int32_t column = 0; column < width; column += strip_columns) {
            Drain(most_strips - 1);
            std::unique_ptr<Strip> strip;
            if (spare.empty()) {
                strip = std::make_unique<Strip>();
            } else {
                strip = std::move(spare.back());
                spare.pop_back();
            }
            strip->band = &band;
            strip->first_column = column;
            strip->columns = std::min(strip_columns, width - column);
            strip->failure = nullptr;
            strip->ready = false;
            cut.push_back(strip.get());
            in_flight.push_back(std::move(strip));
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            band.strips_left = static_cast<int>(cut.size());
        }
        if (workers.Running() == 0) {
            if (!own_coder) own_coder = std::make_unique<strips::StripCoder>(quality, sampling, tables);
            for (Strip* strip : cut) {
                try {
                    Code(*own_coder, *strip);
                } catch (...) {
                    strip->failure = std::current_exception();
                }
                Done(*strip);
            }
        } else {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                to_code.insert(to_code.end(), cut.begin(), cut.end());
            }
            // A worker a strip: waking every worker for each band's few strips keeps this
            // thread, which all the strips pass through, in the system's calls.
            for (std::size_t i = 0; i < cut.size(); ++i) work_ready.notify_one();
        }
        Drain(most_strips);
    }

    // Joins the strips at the head that are coded, waiting for them while more than `left`
    // are in flight.
    void Drain(std::size_t left)
    {
        while (!in_flight.empty()) {
            Strip& head = *in_flight.front();
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (in_flight.size() > left)
                    strip_ready.wait(lock, [&head] { return head.ready; });
                else if (!head.ready)
                    return;
            }
            if (head.failure) std::rethrow_exception(head.failure);
            Join(head.coded);
            spare.push_back(std::move(in_flight.front()));
            in_flight.pop_front();
        }
    }

    // The strip's first MCU from the predictions of the strip before, then the rest as coded.
    void Join(const strips::CodedStrip& coded)
    {
        first_mcu.Clear();
        std::size_t block = 0;
        for (std::size_t ci = 0; ci < 3; ++ci)
            for (int i = 0; i < tables.blocks_in_mcu[ci]; ++i)
                baseline::CodeBlock(coded.first_mcu[block++].data(), predictions[ci], first_mcu);
        first_mcu.Close();
        out.Append(first_mcu);
        out.Append(coded.rest);
        for (std::size_t ci = 0; ci < 3; ++ci) predictions[ci].last_dc = coded.last_dc[ci];
        if (sink && out.Bytes().size() >= sink_piece) Pass();
    }

    void Pass()
    {
        sink(out.Bytes());
        out.Clear();
    }

    // A band whose strips are all coded, to fill with the next rows.
    Band& Filling()
    {
        if (filling) return *filling;
        std::unique_lock<std::mutex> lock(mutex);
        const auto is_free = [](const std::unique_ptr<Band>& band) { return !band || band->strips_left == 0; };
        strip_ready.wait(lock, [&] { return std::any_of(bands.begin(), bands.end(), is_free); });
        std::unique_ptr<Band>& free = *std::find_if(bands.begin(), bands.end(), is_free);
        lock.unlock();
        if (!free) free = std::make_unique<Band>();
        filling = free.get();
        filling->pixels.resize(sizes::pixels(std::min(band_rows, height - rows_in), width));
        filling->rows = 0;
        return *filling;
    }
};

JpegStripEncoder::JpegStripEncoder(std::int32_t width, std::int32_t height, const JpegEncoding& encoding, ByteSink sink,
                                   std::size_t workers, StripLayout layout, threads::AnyStart start)
    : state_(std::make_unique<State>(width, height, encoding, std::move(sink)))
{
    State& state = *state_;
    state.out.AppendRaw(JPEGEncoder::Headers(width, height, encoding));
    state.Lay(layout, workers);
    const auto work = [&state] { state.Work(); };
    if (start)
        state.workers.Add(workers, work, start);
    else
        state.workers.Add(workers, work);
}

JpegStripEncoder::~JpegStripEncoder() = default;

void JpegStripEncoder::WriteRows(const TColor32* rows, std::int32_t count)
{
    State& state = *state_;
    while (count > 0) {
        if (state.rows_in >= state.height) throw LibjpegError(JWRN_TOO_MUCH_DATA);
        Band& band = state.Filling();
        const std::int32_t band_rows = static_cast<std::int32_t>(band.pixels.size() / std::size_t(state.width));
        const std::int32_t piece = std::min(count, band_rows - band.rows);
        std::copy_n(rows, sizes::pixels(piece, state.width),
                    band.pixels.data() + sizes::offset(band.rows, state.width));
        rows += sizes::pixels(piece, state.width);
        count -= piece;
        band.rows += piece;
        state.rows_in += piece;
        if (band.rows == band_rows) state.Submit();
    }
}

std::vector<std::uint8_t> JpegStripEncoder::Finish()
{
    State& state = *state_;
    if (state.rows_in < state.height) throw LibjpegError(JERR_TOO_LITTLE_DATA);
    state.Drain(0);
    state.out.Close();
    static constexpr std::uint8_t end_of_image[] = {0xFF, 0xD9};
    state.out.AppendRaw(end_of_image);
    if (!state.sink) return std::move(state.out.Bytes());
    state.Pass();
    return {};
}
