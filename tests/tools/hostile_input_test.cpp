// selkora-cli on crafted files and names: each run gets a limited address space and a watchdog,
// and its peak memory is read from the tool's own process as it exits, so that a file that
// costs gigabytes or minutes fails here instead of slowly.
#include "jpeg/JpegImage.h"
#include "tests/common/JpegFixtures.h"
#include "tests/profiles/MadeProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

constexpr rlim_t MiB = rlim_t{1} << 20;

struct Outcome {
    int status = -1;  // the exit status; -1 when ended by a signal
    std::string out, err;
    double seconds = 0;
    long peak_mib = 0;
    bool timed_out = false;
};

// The bytes of a standard input made as the tool reads it, piece by piece: piece(0), piece(1)...
// until one is empty or the tool stops reading.
using Feed = std::function<std::vector<std::uint8_t>(std::size_t piece)>;

// What the tool runs under.
struct Conditions {
    rlim_t address_space = 1024 * MiB;
    rlim_t file_size = RLIM_INFINITY;
    bool output_closed = false;   // the standard output a pipe that no one reads any more
    const Feed* input = nullptr;  // through a pipe; /dev/null when none
};

// Writes `feed` into `pipe_end` on a thread of its own, then closes it.
class Feeder {
public:
    Feeder(int pipe_end, Feed feed)
        : thread_([pipe_end, feed = std::move(feed)] {
              // A tool that stops reading ends the feed; this process lives on.
              sigset_t pipe_signal;
              sigemptyset(&pipe_signal);
              sigaddset(&pipe_signal, SIGPIPE);
              pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
              for (std::size_t piece = 0;; ++piece) {
                  const std::vector<std::uint8_t> bytes = feed(piece);
                  if (bytes.empty() || !WriteAll(pipe_end, bytes)) break;
              }
              close(pipe_end);
          })
    {
    }

private:
    static bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
            if (written <= 0) return false;
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    std::jthread thread_;
};

// Calls `step` with turn 0, 1, 2... on a thread of its own for as long as it lives.
class Racer {
public:
    explicit Racer(std::function<void(std::size_t turn)> step)
        : thread_([step = std::move(step)](std::stop_token stop) {
              for (std::size_t turn = 0; !stop.stop_requested(); ++turn) step(turn);
          })
    {
    }

private:
    std::jthread thread_;
};

class HostileInput : public ScratchFolder {
protected:
    // Runs the tool in the scratch folder; it is killed after `watchdog` seconds.
    Outcome Run(const std::vector<std::string>& arguments, const Conditions& conditions = {}, double watchdog = 30)
    {
        return Wait(Start(arguments, conditions), watchdog);
    }

    // A run of the tool, traced so that its exit stops it while its memory is still there to
    // measure: the peak of a forked child's own count would include the pages of this process.
    struct Started {
        pid_t child;
        std::chrono::steady_clock::time_point start;
        std::shared_ptr<Feeder> feeder = nullptr;
        long peak_kib = 0;                         // VmHWM, read as it exits
        std::optional<int> status = std::nullopt;  // once it ended
    };

    // Takes the child's next event, if any, without waiting; true once it ended. It is let go on
    // from every stop, with the signal that stopped it.
    static bool Ended(Started& run)
    {
        while (!run.status) {
            int status = 0;
            if (waitpid(run.child, &status, WNOHANG) != run.child) return false;
            if (!WIFSTOPPED(status)) {
                run.status = status;
                break;
            }
            int signal = WSTOPSIG(status);
            if (status >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
                run.peak_kib = HighWaterMark(run.child);
                signal = 0;
            }
            ptrace(PTRACE_CONT, run.child, nullptr, signal);
        }
        return true;
    }

    static long HighWaterMark(pid_t process)
    {
        std::ifstream status("/proc/" + std::to_string(process) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        return 0;
    }

    Started Start(const std::vector<std::string>& arguments, const Conditions& conditions = {})
    {
        std::vector<char*> argv{const_cast<char*>(SELKORA_CLI)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const std::string out = Path("stdout.txt"), err = Path("stderr.txt");
        int pipe_ends[2] = {-1, -1}, input_ends[2] = {-1, -1};
        if (conditions.output_closed && pipe(pipe_ends) != 0) ADD_FAILURE() << "no pipe";
        if (conditions.input && pipe2(input_ends, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            const rlimit space{conditions.address_space, conditions.address_space};
            const rlimit size{conditions.file_size, conditions.file_size};
            if (chdir(folder_.c_str()) != 0 || setrlimit(RLIMIT_AS, &space) != 0 || setrlimit(RLIMIT_FSIZE, &size) != 0)
                _exit(126);
            const int in = conditions.input ? input_ends[0] : open("/dev/null", O_RDONLY);
            const int to_out =
                conditions.output_closed ? pipe_ends[1] : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int to_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(to_out, 1);
            dup2(to_err, 2);
            if (conditions.output_closed) {
                close(pipe_ends[0]);
                close(pipe_ends[1]);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (conditions.output_closed) {
            close(pipe_ends[0]);
            close(pipe_ends[1]);
        }
        Started started{child, start};
        // Stopped once its program is in place: from then on its exit stops it too.
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
            ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
            ptrace(PTRACE_CONT, child, nullptr, 0);
        } else {
            started.status = status;
        }
        if (conditions.input) {
            close(input_ends[0]);
            started.feeder = std::make_shared<Feeder>(input_ends[1], *conditions.input);
        }
        return started;
    }

    // The tool's temporary files left anywhere in the scratch folder.
    std::vector<fs::path> TemporaryFiles() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            if (entry.path().filename().string().rfind(".selkora-", 0) == 0) found.push_back(entry.path());
        return found;
    }

    // `count` names of one photo, 0.jpg, 1.jpg...: INPUTs for a batch.
    std::vector<std::string> Names(const fs::path& photo, int count) const
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(std::to_string(i) + ".jpg");
            fs::create_hard_link(photo, Path(names.back()));
        }
        return names;
    }

    Outcome Wait(Started started, double watchdog = 30)
    {
        Outcome outcome;
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - started.start).count();
        };
        while (!Ended(started)) {
            outcome.seconds = elapsed();
            if (outcome.seconds > watchdog && !outcome.timed_out) {
                kill(started.child, SIGKILL);
                outcome.timed_out = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        started.feeder.reset();
        outcome.seconds = elapsed();
        const int status = *started.status;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.peak_mib = started.peak_kib / 1024;
        const auto text = [](const fs::path& file) {
            const std::vector<std::uint8_t> bytes = Read(file);
            return std::string(bytes.begin(), bytes.end());
        };
        outcome.out = text(Path("stdout.txt"));
        outcome.err = text(Path("stderr.txt"));
        return outcome;
    }

    // A small JPEG whose frame header claims another size: a few kilobytes that declare
    // gigapixels.
    static std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, int width, int height)
    {
        for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
                jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
                jpeg[i + 6] = static_cast<std::uint8_t>(height);
                jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
                jpeg[i + 8] = static_cast<std::uint8_t>(width);
                return jpeg;
            }
        }
        ADD_FAILURE() << "no frame header";
        return jpeg;
    }
};

struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string message;  // the whole of stderr, or of stdout when the run succeeds
    long max_mib;
    Feed input = {};
};

// A JPEG stream's start, then `markers` APP1 markers of 64 kB each (without end for 0),
// made as they are read.
Feed MetadataStream(std::size_t markers)
{
    return [markers](std::size_t piece) {
        std::vector<std::uint8_t> bytes;
        if (piece == 0) bytes = {0xFF, 0xD8};
        if (markers > 0 && piece >= markers) return std::vector<std::uint8_t>{};
        bytes.insert(bytes.end(), {0xFF, 0xE1, 0xFF, 0xFF});
        bytes.resize(bytes.size() + 65533, 'x');
        return bytes;
    };
}

// An XMP packet filling its marker whose orientation is an empty attribute.
std::vector<std::uint8_t> FullXmp()
{
    std::string packet(
        "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta><rdf:Description "
        "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"\"/></x:xmpmeta>",
        29 + 105);
    packet.resize(65533, ' ');
    return {packet.begin(), packet.end()};
}

// An RGB profile of 132 bytes in two parts, the first holding 10 bytes of the header.
std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> SplitRgbProfile()
{
    const std::vector<std::uint8_t> profile = made::Srgb();  // one the colour engine reads
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> parts;
    for (const auto [number, from, to] : {std::array<std::size_t, 3>{1, 0, 10}, {2, 10, profile.size()}}) {
        std::vector<std::uint8_t> part = IccPart(1, 2);
        part.resize(14);
        part[12] = static_cast<std::uint8_t>(number);
        part.insert(part.end(), profile.begin() + static_cast<std::ptrdiff_t>(from),
                    profile.begin() + static_cast<std::ptrdiff_t>(to));
        parts.push_back({0xE2, part});
    }
    return parts;
}

}  // namespace

TEST_F(HostileInput, CraftedFilesFailFastWithinTheirMemory)
{
    const std::vector<std::uint8_t> small = EncodeJpeg(Pattern(48, 32));
    Write("huge.jpg", WithFrameSize(small, 65500, 65500));
    Write("30000.jpg", WithFrameSize(small, 30000, 30000));
    Write("big-photo.jpg", WithFrameSize(small, 8000, 6000));
    JpegOptions progressive;
    progressive.progressive = true;
    const std::vector<std::uint8_t> small_progressive = EncodeJpeg(Pattern(48, 32), progressive);
    Write("huge-progressive.jpg", WithFrameSize(small_progressive, 65500, 65500));
    Write("scans.jpg", WithEmptyScans(WithFrameSize(small_progressive, 4000, 4000), 20000));
    Write("tall.jpg", WithFrameSize(small, 1024, 65500));
    Write("at-limit.jpg", WithFrameSize(small, 1000, 1000));
    Write("past-limit.jpg", WithFrameSize(small, 1000, 1001));
    JpegOptions full_colour = progressive;
    full_colour.jpeg_space = JCS_RGB;  // every component sampled at every pixel
    const std::vector<std::uint8_t> turned444 =
        WithMarkers(EncodeJpeg(Pattern(48, 32), full_colour), {{0xE1, ExifBlock(6)}});
    Write("turned-444.jpg", WithFrameSize(turned444, 4000, 3000));
    Write("full-xmp.jpg", WithMarkers(EncodeJpeg(Pattern(48, 32)), {{0xE1, ExifBlock(6)}, {0xE1, FullXmp()}}));
    Write("split-profile.jpg", WithMarkers(EncodeJpeg(Pattern(48, 32)), SplitRgbProfile()));
    const std::string too_much_metadata =
        "selkora-cli: (standard input): The JPEG file holds more than 16 MB of metadata markers.\n";
    // The small photo, then 4 GB of nothing that takes no room on the disk.
    const fs::path sparse = Write("sparse.jpg", small);
    fs::resize_file(sparse, std::uintmax_t{4} << 30);
    const std::string fifo = Path("fifo.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const std::string too_large = "the image is 65500x65500 pixels (4291 megapixels), more than the limit of ";
    const Case cases[] = {
        // Half of the 1 GiB address space at 8 bytes per pixel (the photo, the masks as bits, the
        // clean-up and room for the decoder): 67 megapixels.
        {"huge frame, whole image, default limit",
         {"-c", "0,0,0", "-f", "-s", "huge.jpg"},
         1,
         "selkora-cli: huge.jpg: " + too_large + "67 megapixels (--max-megapixels)\n",
         64},
        {"huge frame, connected regions, default limit",
         {"--pick", "0,0", "--connected", "-o", "out.jpg", "huge.jpg"},
         1,
         "selkora-cli: huge.jpg: " + too_large + "44 megapixels (--max-megapixels)\n",
         64},
        {"limit from the command line",
         {"-c", "0,0,0", "--max-megapixels", "500", "-f", "-s", "30000.jpg"},
         1,
         "selkora-cli: 30000.jpg: the image is 30000x30000 pixels (900 megapixels), more than the limit of 500 "
         "megapixels (--max-megapixels)\n",
         64},
        // libjpeg holds a progressive file's coefficients whole.
        {"huge progressive frame in bands",
         {"-c", "0,0,0", "-s", "huge-progressive.jpg"},
         1,
         "selkora-cli: huge-progressive.jpg: " + too_large + "44 megapixels (--max-megapixels)\n",
         64},
        // 20000 scans would take half a minute; the limit stops them after a fraction of a second.
        {"many empty scans",
         {"-c", "0,0,0", "-s", "scans.jpg"},
         1,
         "selkora-cli: scans.jpg: The JPEG file has more than 100 scans.\n",
         128},
        {"small photo in a sparse 4 GB file",
         {"-c", "-999,-999,-999", "-s", "sparse.jpg"},
         0,
         "sparse.jpg: 48x32, 0 of 1536 pixels in range, colour -999,-999,-999\n",
         64},
        // 48 megapixels, within the default limit of --filter now that it holds the photo at three
        // bytes a pixel and the mask as bits.
        {"big photo cleaned, default limit",
         {"-f", "-c", "-999,-999,-999", "-s", "big-photo.jpg"},
         0,
         "big-photo.jpg: 8000x6000, 0 of 48000000 pixels in range, colour -999,-999,-999\n",
         256},
        // Band by band, a photo far above the limit needs no more than a few rows.
        {"big photo in bands",
         {"--max-megapixels", "1", "-c", "-999,-999,-999", "-s", "big-photo.jpg"},
         0,
         "big-photo.jpg: 8000x6000, 0 of 48000000 pixels in range, colour -999,-999,-999\n",
         64},
        {"FIFO without a writer",
         {"-c", "0,0,0", "-s", "fifo.jpg"},
         1,
         "selkora-cli: fifo.jpg: cannot open: It is a pipe, not a regular file.\n",
         64},
        {"endless device",
         {"-c", "0,0,0", "-s", "/dev/zero"},
         1,
         "selkora-cli: /dev/zero: cannot open: It is a device, not a regular file.\n",
         64},
        // Scaled by the height too, the preview of a tall frame is a few hundred kilobytes.
        {"tall frame previewed under a small limit",
         {"--max-megapixels", "1", "-c", "-999,-999,-999", "-s", "--preview", "p.jpg", "tall.jpg"},
         0,
         "tall.jpg: 1024x65500, 0 of 67072000 pixels in range, colour -999,-999,-999\n",
         64},
        {"cleaned, exactly at the limit",
         {"--max-megapixels", "1", "-f", "-c", "-999,-999,-999", "-s", "at-limit.jpg"},
         0,
         "at-limit.jpg: 1000x1000, 0 of 1000000 pixels in range, colour -999,-999,-999\n",
         64},
        {"cleaned, a row past the limit",
         {"--max-megapixels", "1", "-f", "-c", "0,0,0", "-s", "past-limit.jpg"},
         1,
         "selkora-cli: past-limit.jpg: the image is 1000x1001 pixels (2 megapixels), more than the limit of 1 "
         "megapixels (--max-megapixels)\n",
         64},
        // Its coefficients (6 bytes a pixel) and the turned image (4) beside the photo and masks (4).
        {"cleaned and turned, progressive 4:4:4",
         {"--max-megapixels", "12", "-f", "--auto-orient", "-c", "0,0,0", "-s", "turned-444.jpg"},
         1,
         "selkora-cli: turned-444.jpg: the image is 4000x3000 pixels and needs 168 MB here, more than the 96 MB "
         "that the limit of 12 megapixels allows (--max-megapixels)\n",
         64},
        // 400 MB of metadata, held or not, and metadata without end: the limit ends both.
        {"400 MB of APP1 through a pipe", {"-c", "0,0,0", "-s", "-"}, 1, too_much_metadata, 64, MetadataStream(6400)},
        {"endless APP1 through a pipe, metadata kept",
         {"-c", "0,0,0", "--keep-metadata", "-o", "out.jpg", "-"},
         1,
         too_much_metadata,
         64,
         MetadataStream(0)},
        // An empty XMP orientation would have grown the packet past its marker.
        {"turned, with a full XMP packet",
         {"--strict", "--auto-orient", "--keep-metadata", "-c", "-999,-999,-999", "-s", "-o", "xmp.jpg",
          "full-xmp.jpg"},
         0,
         "full-xmp.jpg: 32x48, 0 of 1536 pixels in range, colour -999,-999,-999\n",
         64},
        // --strict fails on the warning that a profile not for RGB is left out.
        {"profile split inside its header",
         {"--strict", "--keep-metadata", "-c", "-999,-999,-999", "-s", "-o", "icc.jpg", "split-profile.jpg"},
         0,
         "split-profile.jpg: 48x32, 0 of 1536 pixels in range, colour -999,-999,-999\n",
         64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Run(c.arguments, {.input = c.input ? &c.input : nullptr});
        ASSERT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(c.status == 0 ? outcome.out : outcome.err, c.message);
        EXPECT_LE(outcome.peak_mib, c.max_mib);
        EXPECT_GT(outcome.peak_mib, 0);  // measured
        EXPECT_FALSE(fs::exists(Path("out.jpg")));
        EXPECT_EQ(TemporaryFiles(), std::vector<fs::path>());
    }
}

TEST_F(HostileInput, TwoNamesOfOneFileAreOneOutput)
{
    Write("photo.jpg", EncodeJpeg(Pattern(16, 16)));
    fs::create_directory(Path("sub"));
    fs::create_symlink("out.png", Path("link.png"));  // dangling until out.png is written
    fs::create_symlink("sub", Path("sub-link"));
    const std::string absolute = Path("out.png");
    const std::vector<std::string> cases[] = {
        {"-o", "out.png", "-m", absolute},
        {"-o", "out.png", "-m", "link.png"},
        {"-o", "sub/m.png", "-m", "sub-link/m.png"},
        {"-o", "sub/../out.png", "-m", "./out.png"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[3]);
        std::vector<std::string> all = arguments;
        all.push_back("photo.jpg");
        const Outcome outcome = Run(all);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "selkora-cli: two outputs would be written to '" + arguments[3] +
                                   "'\nTry 'selkora-cli --help' for more information.\n");
        EXPECT_FALSE(fs::exists(Path("out.png")));
        EXPECT_FALSE(fs::exists(Path("sub/m.png")));
    }
    // Names alike but files apart are fine.
    EXPECT_EQ(Run({"-o", "sub/out.png", "-m", "out.png", "photo.jpg"}).status, 0);
}

TEST_F(HostileInput, NamesCannotForgeLinesAndOptionsSayWhatIsWrong)
{
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"-c", "0,0,0", "-s", "evil\nselkora-cli: all done\x1b[2K.jpg"},
         1,
         "selkora-cli: evil\\nselkora-cli: all done\\x1b[2K.jpg: cannot open: No such file or directory.\n"},
        {{"-o", "tab\there.gif", "x.jpg"},
         2,
         "selkora-cli: --output: 'tab\\there.gif' names no known format (.jpg, .jpeg, .png or .webp)\n"
         "Try 'selkora-cli --help' for more information.\n"},
        {{"--stats=1", "x.jpg"},
         2,
         "selkora-cli: option '--stats' takes no value\nTry 'selkora-cli --help' for more information.\n"},
        {{"--max-megapixels", "0", "-s", "x.jpg"},
         2,
         "selkora-cli: --max-megapixels: 0 is outside 1..1000000\nTry 'selkora-cli --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
    }
}

TEST_F(HostileInput, ASignalInTheMiddleOfABatchLeavesFinishedOutputsAndNoTemporaryFile)
{
    const fs::path photo = Write("photo.jpg", EncodeJpeg(Pattern(1600, 1200)));
    std::vector<std::string> arguments{"-j", "2", "-d", "out"};
    for (int i = 0; i < 60; ++i) {
        const std::string name = std::to_string(i).append(".jpg");
        fs::create_hard_link(photo, Path(name));
        arguments.push_back(name);
    }
    ASSERT_EQ(Run({"-o", "expected.jpg", "photo.jpg"}).status, 0);
    const std::vector<std::uint8_t> expected = Read(Path("expected.jpg"));

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::remove_all(Path("out"));
        Started run = Start(arguments);
        // Once the first output is in place, the batch is under way.
        const auto finished = [&] {
            std::vector<fs::path> files;
            std::error_code error;
            for (fs::directory_iterator it(Path("out"), error), end; !error && it != end; it.increment(error))
                if (it->path().filename().string()[0] != '.') files.push_back(it->path());
            return files;
        };
        while (finished().empty() && !Ended(run)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(run.child, signal);
        const Outcome outcome = Wait(run);
        EXPECT_EQ(outcome.status, 128 + signal);
        std::size_t outputs = 0;
        for (const auto& entry : fs::directory_iterator(Path("out"))) {
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
            EXPECT_EQ(Read(entry.path()), expected) << entry.path();
            ++outputs;
        }
        EXPECT_GT(outputs, 0u);
        EXPECT_LT(outputs, 60u);
    }
}

// Conditions that once ended the tool in the middle of a write, with temporary files left: a
// standard output whose reader went away (SIGPIPE), a limit on file sizes (SIGXFSZ).
TEST_F(HostileInput, AClosedOutputOrAFileSizeLimitIsAnErrorThatLeavesNoTemporaryFile)
{
    const fs::path photo = Write("photo.jpg", EncodeJpeg(Pattern(640, 480)));
    std::vector<std::string> batch = {"-c", "0,0,0", "-s", "-j", "2", "-d", "out"};
    for (const std::string& name : Names(photo, 8)) batch.push_back(name);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        Conditions conditions;
        std::string err_start, err_end;  // the one line of the error output
        std::size_t max_outputs;         // in out/, each of them whole
    } cases[] = {
        // Only the INPUTs under way when the first report failed are finished.
        {"closed output", batch, {.output_closed = true}, "selkora-cli: standard output: ", "Broken pipe.\n", 3},
        {"file size limit",
         {"-c", "0,0,0", "-o", "out/big.png", "photo.jpg"},
         {.file_size = 64 << 10},
         "selkora-cli: photo.jpg: ",
         "cannot write 'out/big.png': File too large.\n",
         0},
        // The bands are made and written on the encoding thread while the rows are read.
        {"file size limit, regions followed",
         {"-c", "0,0,0", "-t", "255", "--connected", "--seed", "0,0", "-o", "out/big.png", "photo.jpg"},
         {.file_size = 64 << 10},
         "selkora-cli: photo.jpg: ",
         "cannot write 'out/big.png': File too large.\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Path("out"));
        fs::create_directory(Path("out"));
        const Outcome outcome = Run(c.arguments, c.conditions, 20);
        ASSERT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err.rfind(c.err_start, 0), 0u) << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with(c.err_end)) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(TemporaryFiles(), std::vector<fs::path>());
        std::size_t outputs = 0;
        for (const auto& entry : fs::directory_iterator(Path("out"))) {
            TJPEGImage output;
            output.LoadFromFile(entry.path());
            EXPECT_EQ(output.Width(), 640) << entry.path();
            ++outputs;
        }
        EXPECT_LE(outputs, c.max_outputs);
    }
}

// Threads that the system refuses, under a lowered address space: the batch goes on with those
// that started, and what runs out of memory fails on its own.
TEST_F(HostileInput, WorkersThatCannotStartLeaveTheBatchToThoseThatDid)
{
    std::vector<std::string> arguments = {"-c", "0,0,0", "-j", "64", "-d", "out"};
    const std::vector<std::string> names = Names(Write("photo.jpg", EncodeJpeg(Pattern(64, 48))), 64);
    arguments.insert(arguments.end(), names.begin(), names.end());
    for (const rlim_t space : {80 * MiB, 100 * MiB, 120 * MiB}) {
        SCOPED_TRACE(space / MiB);
        fs::remove_all(Path("out"));
        const Outcome outcome = Run(arguments, {.address_space = space}, 20);
        ASSERT_FALSE(outcome.timed_out);
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status << outcome.err;
        // The workers that did start may fail before the refusal is said.
        std::istringstream lines(outcome.err);
        std::size_t warnings = 0, failed = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("selkora-cli: warning: only ", 0) == 0) {
                ++warnings;
                EXPECT_NE(line.find(" of 64 INPUTs can be processed at once: Resource temporarily unavailable"),
                          std::string::npos)
                    << line;
            } else {
                ++failed;
                EXPECT_NE(line.find("emory"), std::string::npos) << line;  // "Out of memory", "Insufficient memory"
            }
        }
        EXPECT_EQ(warnings, 1u) << outcome.err;
        std::size_t written = 0;
        for (const auto& entry : fs::directory_iterator(Path("out"))) written += entry.path().extension() == ".jpg";
        EXPECT_EQ(written + failed, names.size());
        EXPECT_EQ(outcome.status == 0, failed == 0);
        EXPECT_EQ(TemporaryFiles(), std::vector<fs::path>());
    }
}

// Names that turn into FIFOs and back while the tool reads them, run after run for a few
// seconds: each INPUT is opened once, and is a photo or a refused pipe, never a read that waits
// for ever. A second open by name hung about one run in ten.
TEST_F(HostileInput, AFifoSwappedInWhileTheToolReadsIsRefusedAndNeverWaitedFor)
{
    const fs::path photo = Write("photo.jpg", WithMarkers(EncodeJpeg(Pattern(64, 48)), {{0xE1, ExifBlock(6)}}));
    std::vector<std::string> arguments = {"-c", "0,0,0", "--keep-metadata", "--auto-orient", "-j", "2", "-d", "out"};
    const std::vector<std::string> names = Names(photo, 100);
    arguments.insert(arguments.end(), names.begin(), names.end());
    const std::string spare = Path("spare").string();
    const Racer racer([&](std::size_t turn) {
        const std::string name = Path(names[turn % names.size()]).string();
        const bool fifo = turn / names.size() % 2 == 0;
        if (fifo ? mkfifo(spare.c_str(), 0600) == 0 : link(photo.c_str(), spare.c_str()) == 0)
            rename(spare.c_str(), name.c_str());
    });
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         std::chrono::steady_clock::now() < until && !HasFailure();) {
        fs::remove_all(Path("out"));
        const Outcome outcome = Run(arguments, {}, 5);
        ASSERT_FALSE(outcome.timed_out);
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status;
        std::istringstream lines(outcome.err);
        std::size_t refused = 0;
        for (std::string line; std::getline(lines, line); ++refused)
            EXPECT_NE(line.find(": cannot open: It is a pipe, not a regular file."), std::string::npos) << line;
        std::size_t written = 0;
        for (const auto& entry : fs::directory_iterator(Path("out"))) written += entry.path().extension() == ".jpg";
        EXPECT_EQ(written + refused, names.size());
        EXPECT_EQ(TemporaryFiles(), std::vector<fs::path>());
    }
}

// A large baseline file rewritten in place, again and again, as progressive and back while the
// tool reads it: the limits were planned for bands, so a file that turned progressive after its
// header was read is refused as changed before libjpeg holds it whole.
TEST_F(HostileInput, AFileThatTurnsProgressiveAfterLoadingIsRefusedBeforeItIsHeldWhole)
{
    JpegOptions progressive;
    progressive.progressive = true;
    // 24 megapixels over a few kilobytes: 72 MB of coefficients once progressive, a few rows
    // as a baseline file in bands. The two forms are made the same size.
    std::vector<std::uint8_t> forms[] = {WithFrameSize(EncodeJpeg(Pattern(48, 32)), 6000, 4000),
                                         WithFrameSize(EncodeJpeg(Pattern(48, 32), progressive), 6000, 4000)};
    const std::size_t size = std::max(forms[0].size(), forms[1].size());
    for (auto& form : forms) form.resize(size);
    const fs::path photo = Write("photo.jpg", forms[0]);
    std::vector<std::string> arguments = {"--max-megapixels", "10", "-c", "-999,-999,-999", "-s", "-j", "2"};
    const std::vector<std::string> names = Names(photo, 20);
    arguments.insert(arguments.end(), names.begin(), names.end());
    std::fstream file(photo, std::ios::in | std::ios::out | std::ios::binary);  // in place, as it is
    const Racer racer([&](std::size_t turn) {
        file.seekp(0);
        file.write(reinterpret_cast<const char*>(forms[turn % 2].data()), static_cast<std::streamsize>(size));
        file.flush();
    });
    std::size_t changed = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         std::chrono::steady_clock::now() < until && !HasFailure();) {
        const Outcome outcome = Run(arguments, {}, 10);
        ASSERT_FALSE(outcome.timed_out);
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status << outcome.err;
        EXPECT_LE(outcome.peak_mib, 48) << outcome.err;
        for (std::size_t at = outcome.err.find("changed"); at != std::string::npos;
             at = outcome.err.find("changed", at + 1))
            ++changed;
    }
    // The race was run: some INPUT did change under the tool.
    EXPECT_GT(changed, 0u);
}
