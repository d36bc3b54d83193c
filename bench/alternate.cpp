// Times commands end to end, in turn: each run forked, executed and reaped on
// one quiet processor, its output to /dev/null. Medians over the rounds, and
// each command's time over the first's (the floor) and the others' over its.
//
//     alternate [--rounds N] [--core CPU] --run LABEL COMMAND [ARG...] [--run LABEL COMMAND [ARG...]]...
//
// Linux only: sched_setaffinity, wait4 and /proc/stat.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Command {
    std::string label;
    std::vector<char*> argv;  // ends with a null pointer
    std::vector<double> ms;
    std::vector<double> peak_mib;
};

struct Options {
    int rounds = 11;
    int core = -1;  // -1: the least busy
    std::vector<Command> commands;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "alternate: %s\n", message.c_str());
    std::exit(2);
}

[[noreturn]] void Usage() {
    Fail("usage: alternate [--rounds N] [--core CPU] --run LABEL COMMAND [ARG...] [--run LABEL COMMAND [ARG...]]...\n"
         "  runs the commands in turn, one round not counted and then N (11 or more, 11 unless told),\n"
         "  on processor CPU (the least busy unless told); the first command is the floor");
}

int Number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 1 << 20) Usage();
    return static_cast<int>(value);
}

Options Parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc && std::string_view(argv[i]) != "--run"; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 == argc) Usage();
        if (option == "--rounds") {
            options.rounds = Number(argv[i + 1]);
        } else if (option == "--core") {
            options.core = Number(argv[i + 1]);
        } else {
            Usage();
        }
    }
    if (options.rounds < 11) Usage();
    while (i < argc) {
        // argv[i] is "--run"; a label and at least the program follow.
        if (i + 2 >= argc) Usage();
        Command command;
        command.label = argv[i + 1];
        for (i += 2; i < argc && std::string_view(argv[i]) != "--run"; ++i) command.argv.push_back(argv[i]);
        if (command.argv.empty()) Usage();
        command.argv.push_back(nullptr);
        options.commands.push_back(std::move(command));
    }
    if (options.commands.empty()) Usage();
    return options;
}

// Busy and total time of each processor so far, in clock ticks, indexed by
// processor; steal counts as busy (the host ran something else there).
struct Ticks {
    long long busy = 0;
    long long total = 0;
};

std::vector<Ticks> ReadTicks() {
    std::ifstream stat("/proc/stat");
    std::vector<Ticks> ticks;
    std::string line;
    while (std::getline(stat, line)) {
        if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(3));
        std::size_t cpu = 0;
        fields >> cpu;
        if (cpu >= ticks.size()) ticks.resize(cpu + 1);
        // user nice system idle iowait irq softirq steal; guest time is already in user's.
        long long value = 0;
        for (int column = 0; column < 8 && fields >> value; ++column) {
            ticks[cpu].total += value;
            if (column != 3 && column != 4) ticks[cpu].busy += value;
        }
    }
    if (ticks.empty()) Fail("/proc/stat lists no processors");
    return ticks;
}

double BusyShare(const Ticks& before, const Ticks& after) {
    const long long total = after.total - before.total;
    return total > 0 ? static_cast<double>(after.busy - before.busy) / static_cast<double>(total) : 0;
}

// Each processor's busy share over the next half second.
std::vector<double> BusyShares() {
    const std::vector<Ticks> before = ReadTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<Ticks> after = ReadTicks();
    std::vector<double> shares(std::min(before.size(), after.size()), 2);  // 2: not listed
    for (std::size_t cpu = 0; cpu < shares.size(); ++cpu) {
        if (after[cpu].total != 0) shares[cpu] = BusyShare(before[cpu], after[cpu]);
    }
    return shares;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// One run of a command, from just before the fork until it is reaped; its
// input and output are /dev/null. Returns the processor time it took.
double RunOnce(Command& command, int null_fd) {
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        execvp(command.argv[0], command.argv.data());
        std::fprintf(stderr, "alternate: %s: %s\n", command.argv[0], std::strerror(errno));
        _exit(127);
    }
    if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) Fail(std::string("wait4: ") + std::strerror(errno));
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    // 1 is an answer (cmp's, grep's, a formatter's --check), not a failure.
    if (WIFSIGNALED(status)) Fail(command.label + ": ended by signal " + std::to_string(WTERMSIG(status)));
    if (WEXITSTATUS(status) > 1) Fail(command.label + ": exit status " + std::to_string(WEXITSTATUS(status)));
    command.ms.push_back(static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
                         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6);
    // KiB on Linux. The peak also counts the child before its exec, this
    // program's copy: under 1.1 MiB, which `true` alone reaches.
    command.peak_mib.push_back(static_cast<double>(usage.ru_maxrss) / 1024);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double LoadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

std::string Fixed(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Width in characters of UTF-8 text ("×" is two bytes).
std::size_t Width(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A row a command: its label, median, min and max time, median peak memory,
// its time over the floor's, and each other command's time over its own.
void PrintTable(const std::vector<Command>& commands) {
    std::vector<std::vector<std::string>> rows{{"", "time", "min", "max", "peak RSS", "× " + commands[0].label}};
    for (std::size_t j = 1; j < commands.size(); ++j) rows[0].push_back(commands[j].label + " ×");
    const double floor = Median(commands[0].ms);
    for (const Command& c : commands) {
        const double median = Median(c.ms);
        rows.push_back({c.label, Fixed("%.2f ms", median), Fixed("%.2f", *std::min_element(c.ms.begin(), c.ms.end())),
                        Fixed("%.2f", *std::max_element(c.ms.begin(), c.ms.end())),
                        Fixed("%.1f MiB", Median(c.peak_mib)), Fixed("%.2f", median / floor)});
        for (std::size_t j = 1; j < commands.size(); ++j) rows.back().push_back(Fixed("%.2f", Median(commands[j].ms) / median));
    }
    std::vector<std::size_t> widths(rows[0].size());
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
    }
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - Width(row[i]), ' ');
            line += i == 0 ? " " + row[i] + pad : "  " + pad + row[i];
        }
        std::puts(line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options = Parse(argc, argv);
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) Fail(std::string("sched_getaffinity: ") + std::strerror(errno));
    const std::vector<double> shares = BusyShares();
    int core = options.core;
    if (core < 0) {
        for (std::size_t cpu = 0; cpu < shares.size(); ++cpu) {
            if (CPU_ISSET(cpu, &allowed) && shares[cpu] <= 1 && (core < 0 || shares[cpu] < shares[core])) {
                core = static_cast<int>(cpu);
            }
        }
        if (core < 0) Fail("/proc/stat lists none of the processors this program may run on");
    } else if (static_cast<std::size_t>(core) >= shares.size() || shares[core] > 1 || !CPU_ISSET(core, &allowed)) {
        Fail("this program may not run on CPU " + std::to_string(core));
    }
    // This program runs there too, so that its children start there and it
    // is woken there when each ends, not on a busier processor.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) Fail(std::string("sched_setaffinity: ") + std::strerror(errno));
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) Fail(std::string("/dev/null: ") + std::strerror(errno));

    for (Command& c : options.commands) RunOnce(c, null_fd);  // the round not counted
    for (Command& c : options.commands) {
        c.ms.clear();
        c.peak_mib.clear();
    }
    const Ticks before = ReadTicks().at(static_cast<std::size_t>(core));
    const auto started = std::chrono::steady_clock::now();
    double ours = 0;
    for (int round = 0; round < options.rounds; ++round) {
        for (Command& c : options.commands) ours += RunOnce(c, null_fd);
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Ticks after = ReadTicks().at(static_cast<std::size_t>(core));
    // Others' share: the processor's busy share less what the commands took
    // of the run's time there (this program's own time is a small part).
    const double others = std::max(0.0, BusyShare(before, after) - ours / elapsed);

    const std::string& floor = options.commands[0].label;
    std::printf("%d rounds after one not counted, the commands in turn, each forked and reaped on CPU %d\n"
                "(%.0f%% busy in the half second before; others took %.0f%% of it during the run; load average %.1f);\n"
                "output to /dev/null. Medians; × %s: the time over %s's; NAME ×: NAME's time over this one's.\n",
                options.rounds, core, shares[core] * 100, others * 100, LoadAverage(), floor.c_str(), floor.c_str());
    PrintTable(options.commands);
    return 0;
}
