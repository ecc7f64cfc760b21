// A plain mutation loop for compilers without libFuzzer: runs the target on
// each seed file, then on random mutations of them (bit flips, byte changes,
// cuts, insertions, pieces of other seeds) for the given number of seconds,
// and prints how many inputs it ran. A crash or a sanitizer report ends it;
// the input that did it is written to the file named by -artifact.
//
//   fuzz_NAME [-seconds=N] [-artifact=FILE] SEED_DIR_OR_FILE...

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The target linked into this program: main and the targets share just this entry point, so any
// one fuzz_ source can be built with the loop.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

// Weak, so the program still links without a sanitizer runtime; the address is then null, which
// main tests before calling it.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using Bytes = std::vector<std::uint8_t>;

// The input now running, saved by a crash or a sanitizer report.
const Bytes *current = nullptr;
// Points into a string owned by main, so that a handler can use the path without building one.
const char *artifactPath = "crash-input";

// Runs in signal handlers and as the sanitizer's death callback, hence the bare open, write and
// close: stdio or an allocation could hang or fail in a broken process.
void saveCurrent()
{
    // Null before the first run and after the last one: there is no input to blame then.
    if (!current)
        return;
    const int fd = ::open(artifactPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    const ssize_t ignored = ::write(fd, current->data(), current->size());
    (void)ignored;
    ::close(fd);
}

// The default action is restored before the signal is raised again, so the process ends by the
// original signal and its parent sees a crash, not a normal exit.
void onCrash(int sig)
{
    saveCurrent();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// A file that cannot be opened gives an empty input, not an error.
Bytes readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes b by value, so the seed it came from stays unchanged and can be spliced into the copy in
// case 4.
Bytes mutate(Bytes b, const std::vector<Bytes> &seeds, std::mt19937_64 &random)
{
    // A number from 0 to n - 1, and 0 for n = 0, where n - 1 would wrap around.
    const auto pick = [&](std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(random) : 0; };
    const int rounds = 1 + static_cast<int>(pick(8));
    for (int r = 0; r < rounds; ++r) {
        switch (pick(6)) {
        case 0:
            if (!b.empty())
                b[pick(b.size())] ^= std::uint8_t(1u << pick(8));
            break;
        case 1:
            if (!b.empty())
                b[pick(b.size())] = std::uint8_t(pick(256));
            break;
        case 2:
            // The new length is 0 to the old size, so this cuts the tail or leaves all of it, and
            // never grows the input.
            b.resize(pick(b.size() + 1));
            break;
        case 3:
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), std::uint8_t(pick(256)));
            break;
        case 4: {
            const Bytes &other = seeds[pick(seeds.size())];
            if (other.empty())
                break;
            const std::size_t from = pick(other.size());
            // At most 64 bytes and never past the end: with 100 bytes and from = 90, len is 1 to
            // 10.
            const std::size_t len = 1 + pick(std::min<std::size_t>(other.size() - from, 64));
            const std::size_t at = pick(b.size() + 1);
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                     other.begin() + static_cast<std::ptrdiff_t>(from + len));
            break;
        }
        case 5:
            // The size test keeps b.size() - 4 above zero; with 6 bytes, at is 0 or 1 and the four
            // bytes written fit.
            if (b.size() > 4) {
                const std::size_t at = pick(b.size() - 4);
                const std::uint32_t v = std::uint32_t(random());
                std::memcpy(b.data() + at, &v, 4);
            }
            break;
        }
    }
    return b;
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = 60;
    std::string artifact = "crash-input";
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-seconds=", 0) == 0) {
            // Text that is no number gives 0: the seeds still run once each, the mutations do not.
            seconds = std::atof(arg.c_str() + 9);
        } else if (arg.rfind("-artifact=", 0) == 0) {
            artifact = arg.substr(10);
        } else if (std::filesystem::is_directory(arg)) {
            for (const auto &entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    seeds.push_back(readFile(entry.path()));
        } else {
            seeds.push_back(readFile(arg));
        }
    }
    // One empty seed keeps seeds.size() - 1 from wrapping below and gives mutate something to
    // grow.
    if (seeds.empty())
        seeds.push_back({});
    artifactPath = artifact.c_str();
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(saveCurrent);
    // SIGABRT is among them because targets call std::abort when a result breaks their rule.
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        ::signal(sig, onCrash);
    std::mt19937_64 random(std::random_device{}());
    // The time starts before the seeds, which all run even if they use it up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned long long runs = 0;
    for (const Bytes &seed : seeds) {
        current = &seed;
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ++runs;
    }
    while (std::chrono::steady_clock::now() < end) {
        // The clock is read once per 64 inputs, so the loop may run slightly over.
        for (int i = 0; i < 64; ++i) {
            const Bytes input = mutate(seeds[std::uniform_int_distribution<std::size_t>(0, seeds.size() - 1)(random)],
                                       seeds, random);
            current = &input;
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++runs;
        }
    }
    current = nullptr;
    std::printf("mutation loop: %llu runs in %.0f s, no crash\n", runs, seconds);
    return 0;
}
