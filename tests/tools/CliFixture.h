// The tool run end to end in a scratch folder, with what its outputs are checked against.
#pragma once

#include "engine/mask/MaskCleanup.h"
#include "jpeg/JpegImage.h"
#include "tests/common/JpegFixtures.h"
#include "tests/common/LoadAndScan.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace cli_fixture {

namespace fs = std::filesystem;
using namespace fixtures;

struct Result {
    int status = -1;
    std::string out, err;
};

class Cli : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        photo_ = Write("photo.jpg", EncodeJpeg(Pattern(70, 50)));
    }

    // Shell commands that the tool's standard input comes from and its standard output goes
    // through, in pipes; without them, nothing comes in and the output goes to a file.
    struct Pipes {
        std::string from, through;
    };

    Result Run(const std::string& arguments, const Pipes& pipes = {})
    {
        // Redirections in the arguments come later, and win.
        const std::string tool = SELKORA_CLI_EMULATOR " '" SELKORA_CLI "' " + arguments + " 2>stderr.txt";
        const std::string tool_fed = pipes.from.empty() ? "</dev/null " + tool : pipes.from + " | " + tool;
        const std::string command = "cd '" + folder_.string() + "' && { " + tool_fed + "; echo $? >status.txt; }" +
                                    (pipes.through.empty() ? "" : " | " + pipes.through) + " >stdout.txt";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
        const auto text = [&](const char* name) {
            const std::vector<std::uint8_t> bytes = Read(Path(name));
            return std::string(bytes.begin(), bytes.end());
        };
        Result result;
        result.status = std::stoi(text("status.txt"));
        result.out = text("stdout.txt");
        result.err = text("stderr.txt");
        return result;
    }

    // For each of `photos` in turn, written as photo.jpg: what `arguments` print, then the bytes
    // of each of `files` that they write, which are removed after.
    std::vector<std::string> OutputsOnEach(const std::string& arguments,
                                           std::initializer_list<const std::vector<std::uint8_t>*> photos,
                                           std::initializer_list<const char*> files)
    {
        std::vector<std::string> outputs;
        for (const std::vector<std::uint8_t>* photo : photos) {
            Write("photo.jpg", *photo);
            const Result result = Run(arguments + " photo.jpg");
            EXPECT_EQ(result.status, 0) << result.err;
            std::string made = result.out;
            for (const char* file : files) {
                if (!fs::exists(Path(file))) continue;
                const std::vector<std::uint8_t> bytes = Read(Path(file));
                made += std::string(bytes.begin(), bytes.end());
                fs::remove(Path(file));
            }
            outputs.push_back(made);
        }
        return outputs;
    }

    // What Go, Filter and Save make of the photo in the window.
    struct Expected {
        TBitmap32 source, mask, picture;
    };
    Expected Go(const fs::path& file, const CentralColour& centre, const Thresholds& thresholds, bool filter = false)
    {
        Expected e;
        LoadAndScan(file, centre, thresholds, {e.source, e.mask, e.picture});
        if (filter) {
            CleanMask(e.mask);
            ApplyMask(e.source, e.mask, e.picture);
        }
        return e;
    }

    static std::vector<std::uint8_t> Save(const TBitmap32& picture)
    {
        TJPEGImage jpeg;
        jpeg.Assign(&picture);
        return jpeg.SaveToMemory();
    }

    // A PNG's pixels as opaque TColor32, through libpng's simple interface.
    static TBitmap32 ReadPng(const fs::path& file, bool& grey)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        TBitmap32 bmp;
        if (!png_image_begin_read_from_file(&image, file.c_str())) return bmp;
        grey = image.format == PNG_FORMAT_GRAY;
        image.format = PNG_FORMAT_BGRA;
        bmp.SetSize(static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height));
        // A bad check value or CRC fails the read.
        if (!png_image_finish_read(&image, nullptr, bmp.Bits(), 0, nullptr)) bmp.SetSize(0, 0);
        return bmp;
    }

    // Every chunk's CRC right, and the image data one zlib stream of `raw_bytes` whose check
    // value holds, which readers that stop after the last row never look at.
    static bool WholePng(const fs::path& file, std::size_t raw_bytes)
    {
        const std::vector<std::uint8_t> png = Read(file);
        const auto number = [&](std::size_t at) {
            return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
                   png[at + 3];
        };
        std::vector<std::uint8_t> data;
        std::size_t at = 8;
        for (; at + 12 <= png.size(); at += 12 + number(at)) {
            const std::size_t length = number(at);
            if (at + 12 + length > png.size()) return false;
            if (crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4)) != number(at + 8 + length)) return false;
            if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IDAT"))
                data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        }
        std::vector<std::uint8_t> raw(raw_bytes + 1);
        uLongf size = raw.size();
        return at == png.size() && uncompress(raw.data(), &size, data.data(), data.size()) == Z_OK && size == raw_bytes;
    }

    // A PNG header's bit depth and colour type (0 grey, 2 RGB).
    static std::pair<int, int> DepthAndColourType(const fs::path& file)
    {
        const std::vector<std::uint8_t> png = Read(file);
        return png.size() < 26 ? std::pair(0, 0) : std::pair(int{png[24]}, int{png[25]});
    }

    static bool Same(const TBitmap32& a, const TBitmap32& b)
    {
        return a.Width() == b.Width() && a.Height() == b.Height() &&
               std::equal(a.Bits(), a.Bits() + a.PixelCount(), b.Bits());
    }

    fs::path photo_;
};

}  // namespace cli_fixture

using cli_fixture::Cli;
using cli_fixture::Result;
