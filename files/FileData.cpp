/*
 * Holds the system-independent half of file reading and safe writing: error messages, escaped
 * names, the register of temporary files, and the buffering that lets a pipe be read like a file.
 * A stream's first piece is read ahead in BeginStream, served by Read and replayed after Rewind
 * until a read goes past it; regular files go straight to the system calls. The register's mutex
 * guards both the names and the files they stand for.
 */
#include "files/FileData.h"

#include "base/Utf8.h"
#include "files/FileDataInternal.h"

#include <algorithm>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace file_data {

namespace {

std::string FullName(const fs::path& path)
{
    // The error_code form does not throw on a file system error, so a failure here falls back to
    // the path as given and the intended message still gets out.
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    return DisplayName(error ? path : full);
}

// C0 and C1 controls and DEL, which a terminal or a log would act on.
bool IsControl(std::string_view sequence)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(sequence[k]); };
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0, the no-break space, is therefore not
    // a control.
    if (sequence.size() == 1) return byte(0) < 0x20 || byte(0) == 0x7F;
    return sequence.size() == 2 && byte(0) == 0xC2 && byte(1) < 0xA0;
}

void AppendEscaped(std::string& out, std::string_view sequence)
{
    static const char digits[] = "0123456789abcdef";
    if (sequence == "\n") {
        out += "\\n";
    } else if (sequence == "\t") {
        out += "\\t";
    } else if (sequence == "\r") {
        out += "\\r";
    } else {
        // Escapes byte by byte: 1B becomes \x1b, and the two-byte control C2 85 becomes \xc2\x85.
        for (const char c : sequence) {
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15u];
        }
    }
}

}  // namespace

void ThrowOpenError(const fs::path& path, const std::string& reason, EFileError::Step step)
{
    throw EFOpenError("Impossible d'ouvrir le fichier \"" + FullName(path) + "\". " + reason, step, path, reason);
}

void ThrowCreateError(const fs::path& path, const std::string& reason, EFileError::Step step)
{
    throw EFCreateError("Impossible de créer le fichier \"" + FullName(path) + "\". " + reason, step, path, reason);
}

fs::path TempName(const fs::path& target)
{
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string name = ".selkora-";
    std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
    // Sixteen digits of four bits each use up the 64 bits, lowest first.
    for (int i = 0; i < 16; ++i, bits >>= 4) name += digits[bits & 15u];
    const fs::path folder = target.parent_path();
    // A bare name such as photo.jpg has no parent path, so "." stands in. Staying in the target's
    // folder lets a rename put the file in place.
    return (folder.empty() ? fs::path(".") : folder) / (name + ".tmp");
}

TemporaryFiles& Temporaries()
{
    static TemporaryFiles files;
    return files;
}

void RemoveTemporary(const fs::path& temp)
{
    // Removal and forgetting happen under one lock, so RemoveTemporaryFiles cannot run between
    // them. A failed removal is ignored and the name is forgotten all the same.
    const std::lock_guard lock(Temporaries().mutex);
    std::error_code ignored;
    fs::remove(temp, ignored);
    Temporaries().names.erase(temp);
}

std::string EscapedText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Skips a single byte, so that a valid sequence right after a bad byte is still
            // recognised.
            ++i;
            continue;
        }
        const std::string_view sequence = bytes.substr(i, length);
        if (IsControl(sequence)) {
            AppendEscaped(out, sequence);
        } else {
            out.append(sequence);
        }
        i += length;
    }
    return out;
}

}  // namespace file_data

void RemoveTemporaryFiles()
{
    file_data::TemporaryFiles& files = file_data::Temporaries();
    files.mutex.lock();  // for good: no new file may appear
    for (const fs::path& name : files.names) {
        std::error_code ignored;
        fs::remove(name, ignored);
    }
}

std::uint64_t FileReader::Size() const
{
    if (stream_) return 0;
    // The min keeps the unsigned subtraction from wrapping: a size of 100 with a start of 150
    // gives 0.
    return stamp_.size - std::min(start_, stamp_.size);
}

const FileStamp& FileReader::Stamp() const
{
    return stamp_;
}

bool FileReader::Empty() const
{
    return stream_ ? stream_->first_piece.empty() : Size() == 0;
}

bool FileReader::Rewindable() const
{
    return !stream_;
}

void FileReader::BeginStream()
{
    stream_ = std::make_unique<StreamStart>();
    stream_->first_piece.resize(std::size_t{1} << 16);
    // One read may bring less than the 64 KiB asked for; the outer resize trims the piece to what
    // came, and an empty piece marks an empty stream.
    stream_->first_piece.resize(ReadFromSystem(std::span(stream_->first_piece)));
}

std::size_t FileReader::Read(std::span<std::uint8_t> buffer)
{
    if (!stream_ || stream_->past_first_piece) return ReadFromSystem(buffer);
    StreamStart& stream = *stream_;
    if (stream.given < stream.first_piece.size()) {
        // A read never spans the piece and the system: with 10 bytes left, a buffer of 100 gets
        // 10, so a short count does not mean the end.
        const std::size_t count = std::min(buffer.size(), stream.first_piece.size() - stream.given);
        std::copy_n(stream.first_piece.begin() + static_cast<std::ptrdiff_t>(stream.given), count, buffer.begin());
        stream.given += count;
        return count;
    }
    if (stream.first_piece.empty()) return 0;  // it ended before it began
    // Set before the system is asked, so from here on Rewind refuses, even if this read returns 0.
    // Having read exactly the first piece still allows a rewind.
    stream.past_first_piece = true;
    return ReadFromSystem(buffer);
}

void FileReader::Rewind()
{
    if (!stream_) return RewindFile();
    if (stream_->past_first_piece)
        file_data::ThrowOpenError(path_, "A pipe cannot be read again", EFileError::Step::read);
    stream_->given = 0;
}

std::unique_ptr<FileReader> FileReader::OpenAgain() const
{
    if (path_ == "-") return nullptr;
    return std::make_unique<FileReader>(path_);
}

void RefuseUnlessReplaceable(const fs::path& path)
{
    if (const std::string why = file_data::WhyNotReplaceable(path); !why.empty())
        file_data::ThrowCreateError(path, why);
}

void WriteFileSafely(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    // If Write or Commit throws, the writer's destructor discards the new file.
    SafeFileWriter file(path);
    file.Write(bytes);
    file.Commit();
}
