/*
 * Sets up what the unit tests share: a global test environment that initializes the engine once
 * before any test, reference-data and engine paths taken from environment variables with
 * compiled-in fallbacks, line and FEN helpers, and a driver for a child process. EngineProcess
 * forks the program with its standard input and output on pipes. send writes lines to it, and
 * readLine buffers bytes from the output pipe until a newline arrives or a deadline passes.
 * waitFor scans lines for a prefix, and wait reaps the child, killing it after a timeout.
 * runEngine chains these steps: it sends all input, closes input so the child sees end of file,
 * reads until output ends, then collects the exit status.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "uci/startup.h"

namespace {
class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { initializeEngine(); }
};
// Registering during static initialization makes gtest call SetUp, and with it initializeEngine,
// once before the first test; the pointer is kept only so the call can sit at namespace scope.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// The steady clock is used so that the timeouts below are not moved by changes to the wall clock.
double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

std::string dataDir() {
    const char* env = std::getenv("TARVOLO_DATA_DIR");
    // An unset variable and an empty one both fall back to the compiled-in directory.
    return env && *env ? std::string(env) : std::string(TARVOLO_DEFAULT_DATA_DIR);
}

std::string dataPath(const std::string& relative) { return dataDir() + "/" + relative; }

bool dataAvailable(const std::string& relative) { return access(dataPath(relative).c_str(), R_OK) == 0; }

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // One trailing carriage return is stripped so that files with CRLF line ends give the same
        // lines; a file that cannot be opened gives no lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

Position positionFromFen(const std::string& fen) {
    Position pos{};
    std::string error;
    bool ok = setFromFen(pos, fen, &error);
    // This is EXPECT rather than ASSERT, so the test is marked failed but the caller still gets a
    // Position to work with.
    EXPECT_TRUE(ok) << "FEN refused: " << fen << ": " << error;
    return pos;
}

std::string enginePath() {
    const char* env = std::getenv("TARVOLO_ENGINE");
    return env && *env ? std::string(env) : std::string(TARVOLO_ENGINE_PATH);
}

EngineProcess::EngineProcess(const std::vector<std::string>& args) { start(enginePath(), args); }

EngineProcess::EngineProcess(const std::string& program, const std::vector<std::string>& args) {
    start(program, args);
}

void EngineProcess::start(const std::string& program, const std::vector<std::string>& args) {
    int in[2], out[2];
    // If a pipe cannot be made, no child is started and both descriptors stay -1, so send does
    // nothing and readLine returns false.
    if (pipe(in) != 0 || pipe(out) != 0) return;
    // With SIGPIPE ignored, writing to a child that has already exited fails with an error instead
    // of ending the test process.
    signal(SIGPIPE, SIG_IGN);
    pid_ = fork();
    if (pid_ == 0) {
        // In the child, standard input and output become the pipe ends; all four originals are
        // closed, so the child holds no write end of its own input pipe and sees end of file once
        // the parent closes its end.
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // This is reached only when execv fails; _exit skips the copied test process's exit
        // handlers and stdio buffers, and the parent then sees status 127.
        _exit(127);
    }
    close(in[0]);
    // The parent drops the child's ends; otherwise its own copy of out[1] would keep the output
    // pipe open and readLine would never see end of output.
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
}

EngineProcess::~EngineProcess() {
    // Input is closed first so the child can finish on end of file; a child not yet reaped by wait
    // is killed and reaped so no zombie is left.
    if (toChild_ >= 0) close(toChild_);
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (fromChild_ >= 0) close(fromChild_);
}

void EngineProcess::send(const std::string& line) {
    if (toChild_ < 0) return;
    std::string data = line + "\n";
    // The result is ignored; because SIGPIPE is ignored, a write to an exited child only returns
    // an error.
    ssize_t written = write(toChild_, data.data(), data.size());
    (void)written;
}

void EngineProcess::closeInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
}

bool EngineProcess::readLine(std::string& line, double timeoutSeconds) {
    double deadline = monotonicSeconds() + timeoutSeconds;
    for (;;) {
        // Lines already buffered are returned before any poll, so one read that brought several
        // lines serves several calls.
        size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return true;
        }
        double left = deadline - monotonicSeconds();
        if (left <= 0 || fromChild_ < 0) return false;
        pollfd pfd{fromChild_, POLLIN, 0};
        // The extra millisecond keeps a remainder below 1 ms from becoming a zero-timeout poll:
        // 0.0004 s left polls for 1 ms. A timeout or an interrupted poll loops back to check the
        // deadline.
        int r = poll(&pfd, 1, int(left * 1000) + 1);
        if (r <= 0) continue;
        char chunk[4096];
        ssize_t n = read(fromChild_, chunk, sizeof chunk);
        // On end of file or a read error, an unterminated last line is returned once; the next
        // call then finds the buffer empty and returns false.
        if (n <= 0) {
            if (!buffer_.empty()) {
                line = buffer_;
                buffer_.clear();
                return true;
            }
            return false;
        }
        buffer_.append(chunk, size_t(n));
    }
}

bool EngineProcess::waitFor(const std::string& prefix, std::string* found, double timeoutSeconds,
                            std::vector<std::string>* seen) {
    double deadline = monotonicSeconds() + timeoutSeconds;
    std::string line;
    // Each readLine gets what is left of one shared deadline, so the timeout bounds the whole
    // scan. Lines that do not match are consumed and are kept only in seen.
    while (readLine(line, deadline - monotonicSeconds())) {
        if (seen) seen->push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) {
            if (found) *found = line;
            return true;
        }
    }
    return false;
}

int EngineProcess::wait(double timeoutSeconds) {
    // The status is cached because the pid has already been reaped and must not be waited for
    // again.
    if (exited_) return status_;
    double deadline = monotonicSeconds() + timeoutSeconds;
    while (monotonicSeconds() < deadline) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            // A signal maps to 128 plus its number, as shells report it: a SIGKILL gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After the timeout the child is killed and reaped; exited_ stops the destructor from killing
    // it again, and status_ stays -1, so later calls also return -1.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    exited_ = true;
    return -1;
}

EngineResult runEngine(const std::string& input, const std::vector<std::string>& args, double timeoutSeconds) {
    EngineProcess engine(args);
    // A multi-line input goes out in one write followed by a single newline; closing input
    // afterwards lets the engine end on end of file.
    engine.send(input);
    engine.closeInput();
    EngineResult result;
    std::string line;
    double deadline = monotonicSeconds() + timeoutSeconds;
    while (engine.readLine(line, deadline - monotonicSeconds())) result.output += line + "\n";
    // The wait gets at least 0.1 s even when reading used up the deadline, so a child that ends
    // right after closing its output is reaped with its real status.
    result.status = engine.wait(std::max(0.1, deadline - monotonicSeconds()));
    return result;
}
