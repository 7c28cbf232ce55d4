// How light the window's start is: the built `kelvane` and a bare Qt main window with a menu bar
// (bench_bare_window) started one after the other, in turns, in one run. For each start: the time
// from starting the process to its first frame on the screen (reported by the startup probe,
// preloaded into both), and its resident memory 3 s after the start. Reported: the medians of each
// and the two ratios window / bare window (goals: at most 1.3 for the time, 1.5 for the memory).
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_startup        (or under xvfb-run -a)
//   KELVANE_BENCH_ROUNDS=7 sets the number of turns (default 5).
//
// Each program runs in a fresh temporary folder as its start directory, so it reads no lan.txt and
// writes nothing into the build tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr long long MemoryAfterNs = 3'000'000'000LL;
constexpr int FirstFrameTimeoutMs = 30'000;

long long monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void sleepUntil(long long ns)
{
    timespec ts {};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) { }
}

// Resident memory of a process in kB, from /proc; -1 when it cannot be read.
long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = -1;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

struct StartResult {
    bool ok = false;
    std::string error;
    double firstFrameMs = 0;
    double residentMb = 0;
};

// Starts `program` in a temporary folder with the probe preloaded, waits for its first frame, reads
// its resident memory 3 s after the start and ends it.
StartResult startOnce(const std::string &program)
{
    StartResult r;
    char folder[] = "/tmp/kelvane-startup-XXXXXX";
    if (!mkdtemp(folder)) {
        r.error = std::string("mkdtemp: ") + std::strerror(errno);
        return r;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        r.error = std::string("pipe: ") + std::strerror(errno);
        rmdir(folder);
        return r;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "KELVANE_FIRST_FRAME_FD=", 23) != 0)
            env.emplace_back(*e);
    }
    env.push_back(std::string("LD_PRELOAD=") + KELVANE_STARTUP_PROBE);
    env.push_back("KELVANE_FIRST_FRAME_FD=" + std::to_string(fds[1]));
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char *argv[] = { arg0.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    pid_t pid = -1;
    const long long started = monotonicNs();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        r.error = program + ": " + std::strerror(rc);
        close(fds[0]);
        rmdir(folder);
        return r;
    }

    std::string reply;
    pollfd p { fds[0], POLLIN, 0 };
    while (reply.find('\n') == std::string::npos) {
        const long long left = FirstFrameTimeoutMs - (monotonicNs() - started) / 1000000;
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[128];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        reply.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    long long shownAt = 0;
    if (std::sscanf(reply.c_str(), "first-frame %lld", &shownAt) == 1 && shownAt >= started) {
        r.firstFrameMs = static_cast<double>(shownAt - started) / 1e6;
        sleepUntil(started + MemoryAfterNs);
        const long kb = residentKb(pid);
        r.residentMb = static_cast<double>(kb) / 1024.0;
        r.ok = kb > 0;
        if (!r.ok)
            r.error = program + ": ended before its memory was read";
    } else {
        r.error = program + ": no first frame within 30 s (is there a display, or QT_QPA_PLATFORM=offscreen?)";
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // What the program may have made in its start directory goes with it.
    const std::string remove = std::string("rm -rf '") + folder + "'";
    if (std::system(remove.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", folder);
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void StartupBesideABareWindow(benchmark::State &state)
{
    const char *roundsText = std::getenv("KELVANE_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 5);
    std::vector<double> windowMs, bareMs, windowMb, bareMb;
    for (auto _ : state) {
        for (int i = 0; i < rounds; ++i) {
            // In turns, so that a busy moment of the machine falls on both alike.
            for (const bool window : { true, false }) {
                const StartResult r = startOnce(window ? KELVANE_WINDOW_PROGRAM : KELVANE_BARE_PROGRAM);
                if (!r.ok) {
                    state.SkipWithError(r.error.c_str());
                    return;
                }
                (window ? windowMs : bareMs).push_back(r.firstFrameMs);
                (window ? windowMb : bareMb).push_back(r.residentMb);
            }
        }
    }
    const double wMs = median(windowMs), bMs = median(bareMs), wMb = median(windowMb), bMb = median(bareMb);
    state.counters["window_first_frame_ms"] = wMs;
    state.counters["bare_first_frame_ms"] = bMs;
    state.counters["time_ratio"] = wMs / bMs;
    state.counters["window_rss_mb"] = wMb;
    state.counters["bare_rss_mb"] = bMb;
    state.counters["memory_ratio"] = wMb / bMb;
    std::fprintf(stderr, "first frame (ms), window:");
    for (double v : windowMs)
        std::fprintf(stderr, " %.0f", v);
    std::fprintf(stderr, "; bare:");
    for (double v : bareMs)
        std::fprintf(stderr, " %.0f", v);
    std::fprintf(stderr, "\nresident 3 s after (MB), window:");
    for (double v : windowMb)
        std::fprintf(stderr, " %.1f", v);
    std::fprintf(stderr, "; bare:");
    for (double v : bareMb)
        std::fprintf(stderr, " %.1f", v);
    std::fprintf(stderr, "\n");
}

} // namespace

BENCHMARK(StartupBesideABareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
