// The inflater against zlib: streams zlib made at every level and strategy (stored, fixed and
// dynamic blocks) from random, photo-like and repetitive data, pulled in pieces of any size;
// damaged streams fail where zlib's fail, and read as zlib reads them where they do not.
#include "formats/Inflate.h"
#include "tests/formats/ZlibReading.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Deflated(const Bytes& data, int level, int strategy)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

using zlib_reading::Outcome;

Outcome ByZlib(const Bytes& stream)
{
    return zlib_reading::Inflated(stream);
}

// Ours, the stream pulled `pull` bytes at a time and read in pieces of `read` bytes.
Outcome ByInflater(const Bytes& stream, std::size_t pull, std::size_t read, Inflater** keep = nullptr)
{
    std::size_t at = 0;
    static std::unique_ptr<Inflater> kept;
    auto inflater = std::make_unique<Inflater>([&stream, &at, pull]() {
        const std::size_t n = std::min(pull, stream.size() - at);
        at += n;
        return std::span(stream).subspan(at - n, n);
    });
    Outcome outcome;
    Bytes piece(read);
    try {
        for (std::size_t got = read; got == read;) {
            got = inflater->Read(piece);
            outcome.made.insert(outcome.made.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
        }
        outcome.ended = inflater->Ended();
    } catch (const EInflate&) {
    }
    if (keep) {
        kept = std::move(inflater);
        *keep = kept.get();
    }
    return outcome;
}

// A stream that ends well gives what zlib gives; one that fails fails, having given no more
// than zlib gives before its failure.
bool SameEnd(const Outcome& ours, const Outcome& zlib)
{
    if (ours.ended || zlib.ended) return ours == zlib;
    return ours.made.size() <= zlib.made.size() && std::equal(ours.made.begin(), ours.made.end(), zlib.made.begin());
}

Bytes PhotoLikeRows(std::size_t size, unsigned seed)
{
    std::mt19937 grain(seed);
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((i % 3000) / 13 + (i / 3000) * 3 + grain() % 7);
    return data;
}

std::vector<std::pair<std::string, Bytes>> Data()
{
    std::mt19937 random(1);
    Bytes noise(100000), text, runs(70000, 'a');
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
    for (int i = 0; i < 4000; ++i)
        text.insert(text.end(), {'a', 'b', 'r', 'a', static_cast<std::uint8_t>('0' + i % 10)});
    std::fill(runs.begin() + 30000, runs.end(), 'b');
    return {{"empty", {}},  {"one byte", {7}}, {"noise", noise}, {"photo-like", PhotoLikeRows(300000, 2)},
            {"text", text}, {"runs", runs}};
}

TEST(Inflate, EveryLevelAndStrategyReadsBackAsZlibMadeIt)
{
    for (const auto& [name, data] : Data())
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED})
            for (int level = 0; level <= 9; ++level) {
                SCOPED_TRACE(testing::Message() << name << ", strategy " << strategy << ", level " << level);
                const Bytes stream = Deflated(data, level, strategy);
                for (const auto& [pull, read] :
                     {std::pair<std::size_t, std::size_t>{1 << 16, 1 << 20}, {1, 1000}, {7, 64}}) {
                    const Outcome outcome = ByInflater(stream, pull, read);
                    ASSERT_TRUE(outcome.ended) << "pieces " << pull << ", " << read;
                    ASSERT_TRUE(outcome.made == data) << "pieces " << pull << ", " << read;
                }
            }
}

TEST(Inflate, WhatFollowsTheStreamIsGivenByteByByte)
{
    Bytes stream = Deflated(PhotoLikeRows(5000, 3), 6, Z_DEFAULT_STRATEGY);
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    Inflater* inflater = nullptr;
    EXPECT_TRUE(ByInflater(stream, 3, 999, &inflater).ended);
    for (const int byte : {0xDE, 0xAD, 0xBE, 0xEF, -1}) EXPECT_EQ(inflater->NextByte(), byte);
}

TEST(Inflate, DamagedStreamsEndAsZlibsDo)
{
    std::mt19937 random(11);
    for (const auto& [name, data] : Data())
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED})
            for (const int level : {0, 1, 9}) {
                const Bytes stream = Deflated(data, level, strategy);
                for (int round = 0; round < 60; ++round) {
                    Bytes damaged = stream;
                    if (round % 3 == 0) {
                        damaged.resize(random() % (stream.size() + 1));
                    } else if (!damaged.empty()) {
                        for (int i = 0; i < 1 + round % 4; ++i)
                            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
                    }
                    SCOPED_TRACE(testing::Message()
                                 << name << ", strategy " << strategy << ", level " << level << ", round " << round);
                    const Outcome expected = ByZlib(damaged);
                    ASSERT_TRUE(SameEnd(ByInflater(damaged, 4096, 1 << 16), expected));
                    ASSERT_TRUE(SameEnd(ByInflater(damaged, 5, 333), expected));
                }
            }
    // Hand-made: each rule broken once.
    const struct {
        const char* name;
        Bytes stream;
        const char* failure;
    } broken[] = {
        {"block type 3", {0x07}, "invalid block type"},
        {"stored lengths that disagree", {0x01, 0x05, 0x00, 0xFA, 0xFE, 1, 2, 3, 4, 5}, "invalid stored block lengths"},
        {"a distance before the start", {0x03, 0x02, 0x00}, "invalid distance too far back"},
        {"287 length codes", {0xF5, 0x00, 0x00}, "too many length or distance symbols"},
        {"no stream at all", {}, ""},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ByZlib(c.stream).ended);
        EXPECT_TRUE(SameEnd(ByInflater(c.stream, 1, 100), ByZlib(c.stream)));
        std::size_t at = 0;
        Inflater inflater([&] { return std::span(c.stream).subspan(std::exchange(at, c.stream.size())); });
        Bytes out(100);
        std::string failure;
        try {
            inflater.Read(out);
        } catch (const EInflate& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, c.failure);
    }
}

}  // namespace
