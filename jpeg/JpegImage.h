// Reading and writing JPEG files through libjpeg (API 62), with the floating-point DCT in both
// directions. Portable: no Windows dependency.
#pragma once

#include "base/Errors.h"
#include "engine/pixels/Bitmap32.h"
#include "files/FileData.h"    // EFOpenError, EFCreateError
#include "jpeg/JpegDecoder.h"  // JpegFrame
#include "jpeg/JpegEncoder.h"  // for pictures made elsewhere, such as the tool's outputs
#include "jpeg/JpegErrors.h"
#include "jpeg/JpegMetadata.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JpegDecoder;
class McuRowIndex;

// Save was asked to write an empty picture (none yet, or a Go on an empty file).
class ENothingToSave : public Exception {
public:
    ENothingToSave();
};

// The settings every JPEG image object starts with; one table for the whole program. Only
// the pixel format is decided at run time, once, by a test of the screen at start-up.
struct TJPEGDefaults {
    int compression_quality = 90;
    bool low_colour_screen = false;  // true: decode to at most 236 colours (8-bit screens)
};
const TJPEGDefaults& JPEGDefaults();
void SetLowColourScreen(bool low_colour);  // at start-up, before any window exists

// Called while drawing, after rows [first_row, end_row) of the target hold their final pixels.
using RowsReady = std::function<void(std::int32_t first_row, std::int32_t end_row)>;
// A band of decoded rows; the receiver returns whether to go on (false stops the decode, cleanly).
using BandReady = std::function<bool(std::int32_t first_row, std::int32_t count, const TColor32* rows)>;
using PartBandReady = std::function<bool(int part, std::int32_t first_row, std::int32_t count, const TColor32* rows)>;
// Pixel rows [first, end) that a decode in parts makes first, in a strip of their own; none where empty.
struct WantedRows {
    std::int32_t first = 0, end = 0;
};
// Where the band from first_row on is to be decoded: room for band_rows rows.
using BandAt = std::function<TColor32*(std::int32_t first_row)>;
// The rows of a band: few enough to stay in cache while the band's receiver works on them.
constexpr std::int32_t band_rows = 16;

class TJPEGImage {
public:
    TJPEGImage();  // settings from JPEGDefaults()
    ~TJPEGImage();
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    // Reads the frame header. The file stays open, and decoding reads from it as much as it
    // needs, so a huge file costs no more memory than a small one. A 0-byte file is a 0 x 0
    // image. Raises EFOpenError or EJPEG; on failure the object is as before.
    void LoadFromFile(const std::filesystem::path& path);
    void LoadFromMemory(std::vector<std::uint8_t> data);
    // As LoadFromFile, from a reader opened elsewhere, such as the standard input. A stream is
    // read once: the decoder that reads its header goes on to decode it, in the first draw,
    // and a later draw raises EFOpenError.
    void LoadFromReader(std::unique_ptr<FileReader> reader);

    // Which metadata markers that the header passes loading keeps, read from the same open file
    // as the pixels (none by default: the window has no use for them). Where some are kept, a
    // file with more than max_metadata_bytes of them is refused.
    void KeepMetadata(MetadataToKeep keep);
    // Those markers of the last load, in file order, bytes unchanged.
    const std::vector<JpegMarker>& Metadata() const;

    // True when libjpeg holds the whole image's coefficients while decoding (progressive files,
    // and sequential ones whose components come in separate scans): a few bytes per pixel.
    bool BuffersWholeImage() const;
    // The frame header of the last load: the size, the components and their sampling.
    const JpegFrame& Frame() const;

    std::int32_t Width() const;
    std::int32_t Height() const;

    // Sizes the target to Width() x Height() (keeping its pixels when it has that size), then,
    // unless empty, decodes straight into it, alpha 255, handing each band of finished rows to
    // rows_ready. Decoding gives the same pixels every time, so no decoded copy is kept for
    // later draws. Raises EJPEG, also when the file changed since it was loaded (another size,
    // or a frame of another size, coding, colour space or components), before libjpeg takes
    // any memory for it; or EFOpenError when the file cannot be read. Rows decoded before an
    // error stay in the target.
    void DrawTo(TBitmap32& target, const RowsReady& rows_ready = {});

    // Decodes as DrawTo does, without a whole-image target: rows [first_row, first_row + count)
    // arrive band by band in a buffer that the next band reuses. For work that needs no whole
    // image, such as recoding a file. Once band_ready returns false no band follows, and
    // Warning() tells of the rows decoded so far. Raises EJPEG.
    void DecodeBands(const BandReady& band_ready);
    // As DecodeBands, each band decoded into the room that band_at gives it, where it stays
    // for band_ready to hand on. Where threads were given (DecodeInPartsWith) and a colour file
    // without restart markers is held in memory (within max_file_bytes, or loaded there), its
    // rows are decoded in short strips on those threads from an index of its MCU rows
    // (jpeg/OrderedStrips), a few at a time, and each band copied into its room in turn.
    void DecodeBandsInto(const BandAt& band_at, const BandReady& band_ready);

    // How many threads DecodeBandsInParts and DecodeBandsInto may decode on (by default the
    // machine's cores for the first, one for the second), and the most bytes of a file that they
    // may hold in memory to cut it in strips (none by default).
    struct PartsSettings {
        unsigned threads = 0;
        std::uint64_t max_file_bytes = 0;
    };
    void DecodeInPartsWith(PartsSettings settings);
    // The most parts that DecodeBandsInParts hands bands of: receivers keep that many states.
    int DecodeParts() const;

    // Decodes as DecodeBands does, with the rows cut in parts that decoders make at the same
    // time, each on a thread of its own. Within a part the bands come in order, but the parts'
    // come at once, from their threads (part 0 the uppermost). A file whose restart markers
    // fall on rows of MCUs, or a colour file without markers, which fits in max_file_bytes (a
    // stream too, which can then be decoded again), is read into memory and cut in strips there,
    // one a thread, at its markers or where an index of its MCU rows says (jpeg/McuRowIndex);
    // other files come in as many parts as
    // pay on the threads (jpeg/RowParts), each decoder but the first reading past the rows above its part first. Where
    // the rows cannot be cut (a stream, data that libjpeg holds whole, rows quantized to a palette, a short image) or
    // there is one thread, every band comes as part 0, in order. Raises as DecodeBands does, the upper part's error
    // first. From `first_row` (rounded down to a band) on only, where the rows above it are not wanted: the decoders
    // pass over them. Once band_ready returns false, no part hands over another band. Where the file is cut in
    // strips, the `wanted_first` rows have one of their own, which starts as soon as it can.
    void DecodeBandsInParts(const PartBandReady& band_ready, std::int32_t first_row = 0, WantedRows wanted_first = {});

    // Makes, where DecodeBandsInto would decode from one (threads given, a colour file without
    // restart markers, held within max_file_bytes), the index of the MCU rows, and keeps it for
    // the decodes that follow: the next DecodeBandsInParts walks it, and the ordered decodes
    // after it make their strips from it without walking the data again, more and longer ones at
    // once, for work that spreads each band over many threads. Whether it was made.
    bool PrepareIndex();

    // libjpeg's text for the first warning of the last decode (corrupt data, or a file cut
    // short, that it worked around), or empty. The window does not report it.
    const std::string& Warning() const;

    // Takes a copy of the picture for writing; drops compressed data held before.
    void Assign(const TBitmap32* picture);

    // Writes the file safely: into a new file beside the target, moved over it only when every
    // byte was written. An assigned picture is encoded (JFIF, baseline, 4:2:0, quality 90); a
    // loaded image without one is written as the bytes it was loaded from. Raises
    // ENothingToSave, EJPEG or EFCreateError; on failure an existing file is unchanged.
    void SaveToFile(const std::filesystem::path& path);
    std::vector<std::uint8_t> SaveToMemory();

private:
    // Row y of the image goes to row_at(y), which stays valid until rows_ready hears of its band.
    using RowAt = std::function<TColor32*(std::int32_t y)>;
    using RowsDone = std::function<bool(std::int32_t first_row, std::int32_t end_row)>;  // whether to go on
    void Draw(const RowAt& row_at, const RowsDone& rows_done);
    // A decoder of the loaded data, from `file` (the loaded file, or another reader of it).
    std::unique_ptr<JpegDecoder> NewDecoder(FileReader* file) const;
    void Load(std::vector<std::uint8_t> data, std::unique_ptr<FileReader> file);
    // Decodes in strips where the file, or the data in memory, can be cut at its restart
    // markers; false where not.
    bool DecodeInStripsIfCut(const PartBandReady& band_ready, std::int32_t first_row, WantedRows wanted_first);
    // Decodes in strips on the threads given, handed on in order, where the file or data in
    // memory is cut at restart markers on MCU rows, or has none and an index of its MCU rows can
    // be made; false where not.
    bool DecodeInOrderIfIndexed(const BandAt& band_at, const BandReady& band_ready);
    // Whether the ordered decode may decode in strips: threads given, not the window's.
    bool MayDecodeInOrder() const;
    // Whether an index made of the loaded data fits it, in enough strips to be worth the threads.
    bool IndexFits(const McuRowIndex& index) const;
    // Decodes in strips from the index kept by PrepareIndex, on its first decode in parts.
    bool DecodeInKeptIndex(const PartBandReady& band_ready, std::int32_t first_row);
    // The bytes of the loaded file, read again whole where max_file_bytes leaves room; none where
    // not, or where the data was loaded from memory.
    // max_file_bytes counts two copies of the file (the file and its strips' data): `copies` of
    // it must fit in twice that.
    std::vector<std::uint8_t> ReadWholeIfHeld(int copies) const;
    // A stream with restart markers is read whole into memory where max_file_bytes leaves room,
    // and decoded from there, as often as asked; a larger one goes on as it comes.
    void HoldStreamIfCut();

    struct State;
    std::unique_ptr<State> state_;
};
