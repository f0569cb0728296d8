#pragma once

// The built game executable run as a child process, with its standard output read line by line
// and its error output kept, for tests that run the real program (and kill it).

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace apptest {

struct StartOptions {
    // "NAME=value" entries set after the headless defaults (so they can replace them).
    std::vector<std::string> environment;
    // File modes bind the game, also when the tests run as root.
    bool unprivileged = false;
};

class GameProcess {
public:
    GameProcess() = default;
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;
    ~GameProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        CloseFds();
    }

    // The game built next to the tests' content folder.
    static std::string Executable() {
        return (std::filesystem::path(CORVANE_CONTENT_DIR).parent_path() / "corvane").string();
    }

    // Starts the game with these arguments, headless and silent. False when it could not start.
    bool Start(const std::vector<std::string>& args, const StartOptions& options = {}) {
        int out[2], err[2];
        if (::pipe(out) != 0)
            return false;
        if (::pipe(err) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return false;
        }
        const std::string exe = Executable();
        std::vector<std::string> all{exe};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::close(err[0]);
            ::close(err[1]);
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const std::string& entry : options.environment) {
                const std::size_t equals = entry.find('=');
                ::setenv(entry.substr(0, equals).c_str(),
                         equals == std::string::npos ? "" : entry.c_str() + equals + 1, 1);
            }
            if (options.unprivileged && !GiveUpFileRights())
                ::_exit(126);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        outFd = out[0];
        errFd = err[0];
        if (pid < 0) {
            CloseFds();
            return false;
        }
        ::fcntl(outFd, F_SETFL, O_NONBLOCK);
        ::fcntl(errFd, F_SETFL, O_NONBLOCK);
        return true;
    }

    // The next complete line of the standard output, waiting up to `seconds`; empty when none
    // came (the game ended or the time ran out).
    std::optional<std::string> NextLine(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (lines.empty()) {
            const double left = std::chrono::duration<double>(until - Clock::now()).count();
            if (left <= 0 || !Pump(left))
                break;
        }
        if (lines.empty())
            return std::nullopt;
        std::string line = std::move(lines.front());
        lines.pop_front();
        return line;
    }

    // Reads the outputs for this long (while the game runs).
    void Drain(double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const double left = std::chrono::duration<double>(until - Clock::now()).count();
            if (left <= 0 || !Pump(left))
                return;
        }
    }

    // False once it has ended (its exit code then comes from Wait).
    bool Running() {
        if (pid <= 0)
            return false;
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) != pid)
            return true;
        pid = -1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }

    // SIGKILL, then everything it wrote before it died.
    void Kill() {
        if (pid > 0)
            ::kill(pid, SIGKILL);
        Wait(30);
    }

    // Waits for the end (reading the outputs meanwhile); the exit code, 128 + the signal for a
    // killed game, or -1 when it still runs after `seconds` (it is then killed).
    int Wait(double seconds) {
        Drain(seconds);
        if (pid <= 0)
            return status;
        int raw = 0;
        // Both outputs closed: it has ended (or is about to), so waiting cannot hang.
        const bool ended = outFd < 0 && errFd < 0;
        if (!ended && ::waitpid(pid, &raw, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &raw, 0);
            pid = -1;
            status = -1;
        } else {
            if (ended)
                ::waitpid(pid, &raw, 0);
            pid = -1;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        while (Pump(0.05)) {
        }
        return status;
    }

    // Lines of the standard output not taken by NextLine yet, and the error output so far.
    std::vector<std::string> RemainingLines() {
        std::vector<std::string> rest(lines.begin(), lines.end());
        lines.clear();
        return rest;
    }
    const std::string& ErrorOutput() const { return err; }

private:
    using Clock = std::chrono::steady_clock;

    // Makes file modes bind this process and what it runs, as they would for a player. Root
    // keeps its user (the build folder may be reachable by root alone) but gives up the rights
    // to pass over modes; where it may not, it becomes the unprivileged user instead.
    static bool GiveUpFileRights() {
        if (::geteuid() != 0)
            return true;
        if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0 &&
            ::prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0) == 0)
            return true;  // the rights end with the exec
        return ::setgid(65534) == 0 && ::setuid(65534) == 0;
    }

    // Reads what is there, waiting up to `seconds` for something; false once both outputs ended.
    bool Pump(double seconds) {
        pollfd fds[2];
        int n = 0;
        if (outFd >= 0)
            fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0)
            fds[n++] = {errFd, POLLIN, 0};
        if (n == 0)
            return false;
        if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(seconds * 1000)) <= 0)
            return true;
        for (int i = 0; i < n; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            int& fd = fds[i].fd == outFd ? outFd : errFd;
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                if (&fd == &outFd)
                    AddOutput(buffer, static_cast<std::size_t>(got));
                else
                    err.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0) {
                ::close(fd);
                fd = -1;
            }
        }
        return outFd >= 0 || errFd >= 0;
    }

    // A line cut off by a kill never completes and is not handed out.
    void AddOutput(const char* data, std::size_t size) {
        partial.append(data, size);
        for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
            lines.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
    }

    void CloseFds() {
        if (outFd >= 0)
            ::close(outFd);
        if (errFd >= 0)
            ::close(errFd);
        outFd = errFd = -1;
    }

    pid_t pid = -1;
    int status = -1;
    int outFd = -1;
    int errFd = -1;
    std::string partial;
    std::deque<std::string> lines;
    std::string err;
};

}  // namespace apptest
