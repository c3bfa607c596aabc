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

// Strips of about 64K pixels or more, so that a strip's own set-up costs little beside it, and
// small enough that three or more go to each worker and few are held at once.
std::int32_t StripMcuRows(std::int32_t width, std::int32_t height, std::int32_t mcu_height, std::size_t workers)
{
    const std::int64_t mcu_rows = (std::int64_t{height} + mcu_height - 1) / mcu_height;
    const std::int64_t mcu_row_pixels = std::int64_t{width} * mcu_height;
    const std::int64_t enough = (std::int64_t{1} << 16) / mcu_row_pixels + 1;
    const std::int64_t balanced = mcu_rows / static_cast<std::int64_t>(3 * std::max<std::size_t>(workers, 1));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min(enough, balanced), 1, mcu_rows));
}

struct Strip {
    std::vector<TColor32> pixels;
    std::int32_t rows = 0;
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
    std::int32_t strip_rows;
    std::size_t most_in_flight;
    std::int32_t rows_in = 0;

    std::unique_ptr<Strip> filling;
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
          strip_rows(0),
          most_in_flight(0),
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
                if (!coder) coder = std::make_unique<strips::StripCoder>(width, quality, sampling, tables);
                coder->Code(strip->pixels.data(), strip->rows, strip->coded);
            } catch (...) {
                strip->failure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                strip->ready = true;
            }
            strip_ready.notify_all();
        }
    }

    void Submit()
    {
        Strip* strip = filling.get();
        if (workers.Running() == 0) {
            if (!own_coder) own_coder = std::make_unique<strips::StripCoder>(width, quality, sampling, tables);
            own_coder->Code(strip->pixels.data(), strip->rows, strip->coded);
            strip->ready = true;
        }
        Drain(most_in_flight - 1);
        in_flight.push_back(std::move(filling));
        if (!strip->ready) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                to_code.push_back(strip);
            }
            work_ready.notify_one();
        }
        Drain(most_in_flight);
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

    Strip& Filling()
    {
        if (!filling) {
            if (spare.empty()) {
                filling = std::make_unique<Strip>();
            } else {
                filling = std::move(spare.back());
                spare.pop_back();
            }
            const std::int32_t rows = std::min(strip_rows, height - rows_in);
            filling->pixels.resize(sizes::pixels(rows, width));
            filling->rows = 0;
            filling->failure = nullptr;
            filling->ready = false;
        }
        return *filling;
    }
};

JpegStripEncoder::JpegStripEncoder(std::int32_t width, std::int32_t height, const JpegEncoding& encoding, ByteSink sink,
                                   std::size_t workers, std::int32_t strip_mcu_rows, threads::AnyStart start)
    : state_(std::make_unique<State>(width, height, encoding, std::move(sink)))
{
    State& state = *state_;
    state.out.AppendRaw(JPEGEncoder::Headers(width, height, encoding));
    const std::int32_t mcu_height = 8 * LumaSamplingOf(encoding.sampling).vertical;
    state.strip_rows =
        mcu_height * (strip_mcu_rows > 0 ? strip_mcu_rows : StripMcuRows(width, height, mcu_height, workers));
    state.most_in_flight = std::max<std::size_t>(workers, 1) + 2;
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
        Strip& strip = state.Filling();
        const std::int32_t strip_rows = static_cast<std::int32_t>(strip.pixels.size() / std::size_t(state.width));
        const std::int32_t piece = std::min(count, strip_rows - strip.rows);
        std::copy_n(rows, sizes::pixels(piece, state.width),
                    strip.pixels.data() + sizes::offset(strip.rows, state.width));
        rows += sizes::pixels(piece, state.width);
        count -= piece;
        strip.rows += piece;
        state.rows_in += piece;
        if (strip.rows == strip_rows) state.Submit();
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
