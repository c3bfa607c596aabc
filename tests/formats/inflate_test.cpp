// The inflater against zlib: streams zlib made at every level and strategy (stored, fixed and
// dynamic blocks) from random, photo-like and repetitive data, pulled in pieces of any size;
// damaged streams fail where zlib's fail, and read as zlib reads them where they do not.
#include "formats/Adler32.h"
#include "formats/Inflate.h"
#include "formats/InflateBlocks.h"
#include "formats/InflateParallel.h"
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

// Ours, the stream pulled `pull` bytes at a time and read in pieces of `read` bytes; on
// `threads` threads in pieces of about `piece_bytes` where threads is more than 1.
struct Reading {
    std::size_t pull = 1 << 16, read = 1 << 20;
    unsigned threads = 1;
    std::size_t piece_bytes = 1 << 16;
};

template <class Reader>
Outcome ReadAll(Reader& reader, std::size_t read)
{
    Outcome outcome;
    Bytes piece(read);
    try {
        for (std::size_t got = read; got == read;) {
            got = reader.Read(piece);
            outcome.made.insert(outcome.made.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
        }
        outcome.ended = reader.Ended();
    } catch (const EInflate&) {
    }
    return outcome;
}

Outcome ByInflater(const Bytes& stream, const Reading& how, std::vector<int>* after = nullptr)
{
    std::size_t at = 0;
    const auto pull = [&stream, &at, &how]() {
        const std::size_t n = std::min(how.pull, stream.size() - at);
        at += n;
        return std::span(stream).subspan(at - n, n);
    };
    const auto read = [&](auto& reader) {
        Outcome outcome = ReadAll(reader, how.read);
        for (int i = 0; after && i < 5; ++i) after->push_back(reader.NextByte());
        return outcome;
    };
    if (how.threads > 1) {
        ParallelInflater reader(pull, how.threads, how.piece_bytes);
        return read(reader);
    }
    Inflater reader(pull);
    return read(reader);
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
                for (const Reading& how : {Reading{}, Reading{1, 1000}, Reading{7, 64}}) {
                    const Outcome outcome = ByInflater(stream, how);
                    ASSERT_TRUE(outcome.ended) << "pieces " << how.pull << ", " << how.read;
                    ASSERT_TRUE(outcome.made == data) << "pieces " << how.pull << ", " << how.read;
                }
            }
}

// In pieces of a few hundred bytes and more, on a few threads, so that every kind of block
// meets a piece's start: a stored or fixed block there is not found, the piece before runs past
// where the next was to start, a block makes more than a piece holds, and the rest is left to
// the inflater alone.
TEST(Inflate, OnSeveralThreadsEveryStreamReadsAsOnOne)
{
    std::vector<std::pair<std::string, Bytes>> data = Data();
    data.emplace_back("large photo-like", PhotoLikeRows(1500000, 5));
    // Blocks of a few bits a run of 258 bytes: pieces give up on them past their bound.
    Bytes long_runs = PhotoLikeRows(200000, 6);
    long_runs.resize(long_runs.size() + 6000000, 0);
    const Bytes more = PhotoLikeRows(200000, 8);
    long_runs.insert(long_runs.end(), more.begin(), more.end());
    data.emplace_back("long runs", long_runs);
    for (const auto& [name, bytes] : data)
        for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE})
            for (const int level : {0, 1, 6, 9}) {
                SCOPED_TRACE(testing::Message() << name << ", strategy " << strategy << ", level " << level);
                const Bytes stream = Deflated(bytes, level, strategy);
                for (const Reading& how : {Reading{1 << 16, 1 << 20, 4, 300}, Reading{7, 5000, 3, 16384},
                                           Reading{1 << 16, 1 << 16, 8, 1 << 16}}) {
                    const Outcome outcome = ByInflater(stream, how);
                    ASSERT_TRUE(outcome.ended) << how.threads << " threads, pieces of " << how.piece_bytes;
                    ASSERT_TRUE(outcome.made == bytes) << how.threads << " threads, pieces of " << how.piece_bytes;
                }
            }
}

TEST(Inflate, WhatFollowsTheStreamIsGivenByteByByte)
{
    Bytes stream = Deflated(PhotoLikeRows(5000, 3), 6, Z_DEFAULT_STRATEGY);
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    for (const Reading& how : {Reading{3, 999}, Reading{3, 999, 3, 300}}) {
        std::vector<int> after;
        EXPECT_TRUE(ByInflater(stream, how, &after).ended);
        EXPECT_EQ(after, (std::vector<int>{0xDE, 0xAD, 0xBE, 0xEF, -1}));
    }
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
                    ASSERT_TRUE(SameEnd(ByInflater(damaged, {4096, 1 << 16}), expected));
                    ASSERT_TRUE(SameEnd(ByInflater(damaged, {5, 333}), expected));
                    ASSERT_TRUE(SameEnd(ByInflater(damaged, {4096, 1 << 16, 4, 16384}), expected));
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
        EXPECT_TRUE(SameEnd(ByInflater(c.stream, {1, 100}), ByZlib(c.stream)));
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

// The adler32 of pieces combined equals the whole's, where a piece is empty and around the
// modulus' length; the parallel inflater's, made that way, equals the stream's.
TEST(Inflate, Adler32OfPiecesCombinesIntoTheWholes)
{
    std::mt19937 random(5);
    Bytes data(300000);
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random() | 0xF0);  // sums wrap often
    const auto adler = [&](std::size_t from, std::size_t to) {
        return static_cast<std::uint32_t>(adler32_z(1, data.data() + from, to - from));
    };
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{65520}, std::size_t{65521},
                                  std::size_t{65522}, std::size_t{131043}, data.size()})
        EXPECT_EQ(CombinedAdler32(adler(0, cut), adler(cut, data.size()), data.size() - cut), adler(0, data.size()))
            << "cut at " << cut;

    const Bytes rows = PhotoLikeRows(1500000, 7);
    const Bytes stream = Deflated(rows, 6, Z_DEFAULT_STRATEGY);
    std::size_t at = 0;
    ParallelInflater reader(
        [&] {
            const std::size_t n = std::min<std::size_t>(5000, stream.size() - at);
            at += n;
            return std::span(stream).subspan(at - n, n);
        },
        4, 16384);
    ASSERT_TRUE(ReadAll(reader, 1 << 16).ended);
    EXPECT_EQ(reader.Adler(), adler32_z(1, rows.data(), rows.size()));
}

// A block's header in a piece's last bytes, its code lengths' code running past them: no block
// starts there, and nothing past the bytes is read.
TEST(Inflate, NoBlockStartsWhereItsTablesRunPastTheBytes)
{
    // Not the last block, dynamic, 257 lengths, 1 distance, 19 code lengths' lengths, all 0.
    const Bytes header = {0x04, 0xE0, 0x01, 0x00, 0x00, 0x00};
    for (std::size_t size = 3; size <= header.size(); ++size) {
        const std::vector<std::uint8_t> bytes(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(inflate_blocks::FindBlockStart(bytes, 0, 8 * size), std::nullopt) << size << " bytes";
    }
}

}  // namespace
