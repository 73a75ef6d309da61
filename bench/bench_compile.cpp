// Compiler throughput: a generated source of 50,000 lines (assignments, output statements,
// calls and procedures with parameters), compiled by the `vok` program of the same build.
// Prints lines per second.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
    char buf[4096];
    // readlink adds no closing zero, so the string below is built from the returned length, and a
    // failed call gives an empty path.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    const std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::string vok = self.substr(0, self.rfind('/')) + "/../vok";
    char tmpl[] = "/tmp/vokbenchXXXXXX";
    const std::string dir = mkdtemp(tmpl);

    constexpr int kLines = 50000;
    {
        // The inner block ends the stream's life, which flushes and closes the source before the
        // compiler is started.
        std::ofstream src(dir + "/big.prg");
        int lines = 0;
        int proc = 0;
        while (lines < kLines) {
            // Every hundredth line opens a procedure, 500 in all, and the 99 lines after it are
            // its body.
            if (lines % 100 == 0) {
                src << "PROCEDURE P" << proc++ << "(a, b)\n";
                ++lines;
                continue;
            }
            switch (lines % 5) {
            case 0: src << "x := a * 2 + b - " << lines << "\n"; break;
            case 1: src << "? \"line\", x, LEN(\"abc\") + " << lines << "\n"; break;
            case 2: src << "y = SUBSTR(\"hello world\", 2, 3) + \"!\"  && comment\n"; break;
            // proc is already one past the current procedure, so proc - 2 is the one before: P5
            // calls P4. P0 calls itself, which is harmless since the source is only compiled.
            case 3: src << "DO P" << (proc > 1 ? proc - 2 : 0) << " WITH x, y\n"; break;
            default: src << "x += 1\n"; break;
            }
            ++lines;
        }
    }
    const std::string cmd = "cd '" + dir + "' && '" + vok + "' big.prg >/dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    // The time includes starting the shell and the compiler. The cd keeps relative output in the
    // temporary directory, which is deleted before the status is looked at, so a failed run leaves
    // nothing either.
    const int st = std::system(cmd.c_str());
    const auto t1 = std::chrono::steady_clock::now();
    const double secs = std::chrono::duration<double>(t1 - t0).count();
    std::system(("rm -rf '" + dir + "'").c_str());
    if (st != 0) {
        std::printf("compile failed (status %d)\n", WIFEXITED(st) ? WEXITSTATUS(st) : -1);
        return 1;
    }
    std::printf("compile %d lines: %.3f s, %.0f lines/s\n", kLines, secs, kLines / secs);
    return 0;
}
