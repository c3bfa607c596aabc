// selkora-cli on names and streams that are not plain files: outputs that name a pipe, a device,
// a socket or a folder, and a standard input that is a terminal, or a file read from where it
// stands.
#include "tests/common/JpegFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;  // -1 when ended by a signal, or killed for taking too long
    std::string out, err;
};

class FileKinds : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        photo_ = Write("photo.jpg", EncodeJpeg(Pattern(70, 50)));
    }

    // The tool in the scratch folder with `input` as its standard input, killed after ten seconds.
    Result Run(const std::vector<std::string>& arguments, int input)
    {
        std::vector<std::string> words;
        if (const std::string emulator = SELKORA_CLI_EMULATOR; !emulator.empty()) words.push_back(emulator);
        words.push_back(SELKORA_CLI);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string out = Path("stdout.txt"), err = Path("stderr.txt");
        const pid_t child = fork();
        if (child == 0) {
            const int to_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int to_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir(folder_.c_str()) != 0 || dup2(input, 0) < 0 || dup2(to_out, 1) < 0 || dup2(to_err, 2) < 0)
                _exit(126);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(child, &status, WNOHANG) != child) {
            if (std::chrono::steady_clock::now() > give_up) kill(child, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto text = [](const fs::path& file) {
            const std::vector<std::uint8_t> bytes = Read(file);
            return std::string(bytes.begin(), bytes.end());
        };
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out), text(err)};
    }

    Result Run(const std::vector<std::string>& arguments)
    {
        const int nothing = open("/dev/null", O_RDONLY);
        Result result = Run(arguments, nothing);
        close(nothing);
        return result;
    }

    fs::path photo_;
};

}  // namespace

// Replacing such a name would turn a pipe into a file, or replace a device node that a link
// names; it is refused before any output is written, and nothing but the output's name is
// looked at.
TEST_F(FileKinds, AnOutputThatIsNotARegularFileIsRefusedBeforeAnyWork)
{
    ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", Path("null.jpg"));
    fs::create_symlink("fifo.png", Path("fifo-link.png"));
    fs::create_directory(Path("out"));
    ASSERT_EQ(mkfifo(Path("out/photo.mask.png").c_str(), 0600), 0);
    fs::create_directory(Path("folder.jpg"));
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_name = Path("socket.jpg");
    ASSERT_LT(socket_name.size(), sizeof address.sun_path);
    socket_name.copy(address.sun_path, socket_name.size());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Each run also names an output that would come first, and must not appear.
    const struct {
        std::vector<std::string> outputs;
        std::string refused, why;
    } cases[] = {
        {{"-o", "first.jpg", "-m", "fifo.png"}, "fifo.png", "It is a pipe, not a regular file"},
        {{"-o", "first.jpg", "-m", "fifo-link.png"}, "fifo-link.png", "It is a pipe, not a regular file"},
        {{"-m", "first.jpg", "-o", "null.jpg"}, "null.jpg", "It is a device, not a regular file"},
        {{"-o", "first.jpg", "--preview", "socket.jpg"}, "socket.jpg", "It is a socket, not a regular file"},
        {{"-m", "first.jpg", "-o", "folder.jpg"}, "folder.jpg", "Is a directory"},
        {{"-d", "out", "--masks"}, "out/photo.mask.png", "It is a pipe, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        const fs::file_type before = fs::status(Path(c.refused)).type();
        std::vector<std::string> arguments = {"-c", "1,1,1"};
        arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
        arguments.push_back("photo.jpg");
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "selkora-cli: cannot create '" + c.refused + "': " + c.why + ".\n");
        EXPECT_EQ(fs::status(Path(c.refused)).type(), before);
        EXPECT_FALSE(fs::exists(Path("first.jpg")));
        EXPECT_FALSE(fs::exists(Path("out/photo.jpg")));
    }
    close(listening);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A terminal gives no photo, and reading one would wait for a user who types none.
TEST_F(FileKinds, AStandardInputThatIsATerminalIsRefused)
{
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const int user_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(user_side, 0);
    const Result result = Run({"-c", "1,1,1", "-o", "out.jpg", "-"}, user_side);
    close(user_side);
    close(terminal);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "selkora-cli: (standard input): cannot open: It is a terminal, not a file or a pipe.\n");
    EXPECT_FALSE(fs::exists(Path("out.jpg")));
}

// A file given as the standard input is read from where the shell left it, also by the modes
// that read the photo a second time.
TEST_F(FileKinds, AStandardInputFileIsReadFromWhereItStands)
{
    std::vector<std::uint8_t> after_junk = {'j', 'u', 'n', 'k', '!'};
    const std::vector<std::uint8_t> photo = Read(photo_);
    after_junk.insert(after_junk.end(), photo.begin(), photo.end());
    Write("after-junk.bin", after_junk);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-c", "200,60,40"}, {"--pick", "35,25"}, {"-p", "35,25", "--connected"}}) {
        SCOPED_TRACE(options[0]);
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"-o", "named.jpg", "photo.jpg"});
        ASSERT_EQ(Run(arguments).status, 0);
        arguments.resize(options.size());
        arguments.insert(arguments.end(), {"-o", "redirected.jpg", "-"});
        const int input = open(Path("after-junk.bin").c_str(), O_RDONLY);
        ASSERT_EQ(lseek(input, 5, SEEK_SET), 5);
        const Result redirected = Run(arguments, input);
        close(input);
        ASSERT_EQ(redirected.status, 0) << redirected.err;
        EXPECT_EQ(Read(Path("redirected.jpg")), Read(Path("named.jpg")));
    }
}
