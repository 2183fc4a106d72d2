#include "tests/standalone/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "tests/tools/cli_run.h"

extern char** environ;

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& errFile)
    : errFile_(errFile) {
    std::vector<std::string> envStrings;
    // A variable given here replaces the inherited one of that name (getenv finds the first).
    const auto given = [&env](const char* entry) {
        const char* eq = std::strchr(entry, '=');
        const size_t len = eq ? size_t(eq - entry) + 1 : std::strlen(entry);
        for (const std::string& e : env)
            if (e.compare(0, len, entry, len) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!given(*e)) envStrings.emplace_back(*e);
    for (const std::string& e : env) envStrings.push_back(e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Opened here, so that the file is empty before anyone reads it for the child's words.
    const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = fork();
    if (pid_ == 0) {
        // A test killed by its time limit takes its server and application along, politely:
        // a JACK server that is not shut down leaves its shared memory behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int nullFd = open("/dev/null", O_RDWR);
        dup2(nullFd, 0);
        dup2(nullFd, 1);
        dup2(errFd, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(errFd);
}

Child::~Child() {
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void Child::signal(int sig) const {
    if (pid_ > 0 && status_ < 0) kill(pid_, sig);
}

int Child::wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (status_ < 0 && pid_ > 0) {
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (std::chrono::steady_clock::now() >= until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

bool Child::waitForText(const std::string& text, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (err().find(text) != std::string::npos) return true;
        if (wait(std::chrono::milliseconds(0)) >= 0 || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string Child::err() const { return readBytes(errFile_); }
