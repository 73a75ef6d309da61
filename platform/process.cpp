// Child processes over posix_spawn, process descriptors and the terminal's process groups.
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace vok {

namespace {

// Waits for the child until it ends or the limit runs out; then it is killed and reaped.
ChildOutcome wait_child(pid_t pid, int limit_ms) {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(limit_ms < 0 ? 0 : limit_ms);
    const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ChildOutcome outcome = ChildOutcome::Ended;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) {
            // The whole group: a shell's own children must not outlive the limit.
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            outcome = ChildOutcome::Killed;
            break;
        }
        if (pfd >= 0) {
            pollfd p{pfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        } else {
            // No process descriptors on this kernel: look again every 10 ms.
            const long step = left < 10 ? left : 10;
            timespec ts{0, step * 1000000L};
            ::nanosleep(&ts, nullptr);
        }
    }
    if (pfd >= 0) ::close(pfd);
    return outcome;
}

// The two signals a terminal sends to its foreground group: the child gets them, the
// caller, waiting, ignores them.
struct SignalsIgnored {
    struct sigaction old_int {}, old_quit {};
    SignalsIgnored() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        ::sigaction(SIGINT, &ign, &old_int);
        ::sigaction(SIGQUIT, &ign, &old_quit);
    }
    ~SignalsIgnored() {
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigaction(SIGQUIT, &old_quit, nullptr);
    }
};

// The terminal the process runs on (standard input, output or error), or -1.
int terminal_fd() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::isatty(fd)) return fd;
    return -1;
}

// While the child runs, its group is the terminal's foreground group, when the caller's
// group was; the caller's group is again afterwards.
struct ForegroundChild {
    int fd = -1;
    pid_t own = 0;
    explicit ForegroundChild(pid_t child) {
        fd = terminal_fd();
        if (fd < 0 || ::tcgetpgrp(fd) != ::getpgrp()) {
            fd = -1;
            return;
        }
        own = ::getpgrp();
        hand_over(child);
    }
    ~ForegroundChild() {
        if (fd >= 0) hand_over(own);
    }
    // A group that is not in the foreground gets SIGTTOU when it changes the foreground.
    void hand_over(pid_t group) {
        struct sigaction ign {}, old {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        ::sigaction(SIGTTOU, &ign, &old);
        ::tcsetpgrp(fd, group);
        ::sigaction(SIGTTOU, &old, nullptr);
    }
};

}  // namespace

ChildOutcome proc_run(const char* const* argv, int limit_ms, ChildHooks hooks) {
    if (!argv || !argv[0]) return ChildOutcome::NotStarted;
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) return ChildOutcome::NotStarted;
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGXFSZ);   // ignored here (fh_startup), not in the child
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    // posix_spawn takes the argument vector as char* const[] and does not change it.
    char* const* args = const_cast<char* const*>(argv);
    const char* program = argv[0];
    bool bare = true;
    for (const char* p = program; *p; ++p)
        if (*p == '/') bare = false;

    ChildOutcome outcome = ChildOutcome::NotStarted;
    {
        SignalsIgnored quiet;
        if (hooks.before) hooks.before();
        pid_t pid = 0;
        const int rc = bare ? ::posix_spawnp(&pid, program, nullptr, &attr, args, environ)
                            : ::posix_spawn(&pid, program, nullptr, &attr, args, environ);
        if (rc == 0) {
            ForegroundChild terminal(pid);
            outcome = wait_child(pid, limit_ms);
        }
        if (hooks.after) hooks.after();
    }
    ::posix_spawnattr_destroy(&attr);
    return outcome;
}

const char* const* env_entries() { return environ; }

std::string proc_own_path() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace vok
