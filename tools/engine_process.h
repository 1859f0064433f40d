// A child program with pipes on its standard input and output, read line by line without
// blocking the caller for longer than it asks: the game driver talks to two engines at once.
// Header-only; POSIX.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    std::string pending;      // output read but not yet taken as lines
    bool outputEnded = false; // end of file (or a read error) on the child's output
    int exitStatus = -1;      // once reaped: the exit code, or 128 + the signal number
};

inline int64_t monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Starts `argv[0]` (looked up in PATH when it has no slash) with the given arguments. The child's
// standard error stays the caller's.
inline bool startChild(ChildProcess& child, const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    signal(SIGPIPE, SIG_IGN); // a child that died must not take the driver with it
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    fcntl(in[1], F_SETFD, FD_CLOEXEC); // the second engine must not inherit the first one's pipes
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    child = ChildProcess{};
    child.pid = pid;
    child.toChild = in[1];
    child.fromChild = out[0];
    return true;
}

// False when the child no longer reads its input.
inline bool writeLine(ChildProcess& child, const std::string& line) {
    if (child.toChild < 0) return false;
    std::string data = line + "\n";
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(child.toChild, data.data() + done, data.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Takes one complete line (without its end, a carriage return dropped) from what has been read.
// Once the output ended, a last unterminated piece counts as a line.
inline bool takeLine(ChildProcess& child, std::string& line) {
    size_t nl = child.pending.find('\n');
    if (nl == std::string::npos) {
        if (!child.outputEnded || child.pending.empty()) return false;
        nl = child.pending.size();
    }
    line = child.pending.substr(0, nl);
    child.pending.erase(0, std::min(nl + 1, child.pending.size()));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Waits at most `timeoutMs` until one of the children has output, and reads what is there.
inline void waitForOutput(const std::vector<ChildProcess*>& children, int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<ChildProcess*> owners;
    for (ChildProcess* c : children)
        if (c && c->fromChild >= 0 && !c->outputEnded) {
            fds.push_back(pollfd{c->fromChild, POLLIN, 0});
            owners.push_back(c);
        }
    if (fds.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0));
        return;
    }
    if (poll(fds.data(), fds.size(), timeoutMs > 0 ? timeoutMs : 0) <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char chunk[65536];
        ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        if (n > 0)
            owners[i]->pending.append(chunk, size_t(n));
        else
            owners[i]->outputEnded = true;
    }
}

// Ends the child: closes its input, gives it `graceMs` to exit, then kills it. Returns the exit
// status (also kept in the record).
inline int endChild(ChildProcess& child, int graceMs) {
    if (child.toChild >= 0) close(child.toChild);
    child.toChild = -1;
    if (child.pid > 0) {
        int status = 0;
        pid_t r = 0;
        for (int64_t deadline = monotonicMs() + graceMs; (r = waitpid(child.pid, &status, WNOHANG)) == 0;) {
            if (monotonicMs() >= deadline) {
                kill(child.pid, SIGKILL);
                r = waitpid(child.pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (r == child.pid) child.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        child.pid = -1;
    }
    if (child.fromChild >= 0) close(child.fromChild);
    child.fromChild = -1;
    child.outputEnded = true;
    return child.exitStatus;
}
