// S-record parse speed.
//   bench_srec FILE         parses the file several times in this process and prints the best
//                           speed as "parse_mib_per_s N", in MiB of S-record text per second;
//                           each run is one fresh image, as the tool parses.
//   bench_srec --once FILE  parses it once and exits (0 when it parsed), for timing the whole
//                           process from the outside like any other program.
#include "image/srecdata.h"
#include "platform/file.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr int kRuns = 7;

bool ParseOnce(const std::string& path) {
    CSrecData image;
    bool terminated = false;
    return image.Parse(path, &terminated);
}

// Seconds for one parse, or a negative value when the parse failed.
double TimeOneParse(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = ParseOnce(path);
    const auto stop = std::chrono::steady_clock::now();
    return ok ? std::chrono::duration<double>(stop - start).count() : -1.0;
}

int InProcess(const std::string& path) {
    const auto size = platform::FileSize(path);
    if (!size || *size == 0) {
        std::fprintf(stderr, "bench_srec: cannot measure '%s' or it is empty\n", path.c_str());
        return 1;
    }
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
        const double seconds = TimeOneParse(path);
        if (seconds < 0) {
            std::fprintf(stderr, "bench_srec: '%s' did not parse\n", path.c_str());
            return 1;
        }
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    const double mib = static_cast<double>(*size) / (1024.0 * 1024.0);
    std::printf("parse_mib_per_s %.1f\n", mib / std::max(best, 1e-9));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--once")
        return ParseOnce(argv[2]) ? 0 : 1;
    if (argc == 2)
        return InProcess(argv[1]);
    std::fprintf(stderr, "usage: bench_srec [--once] FILE\n");
    return 2;
}
