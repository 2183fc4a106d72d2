// A program run in the background for a test: its stderr goes to a file, it can be signalled
// and waited for with a time limit, and it never outlives the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

class Child {
public:
    /// Starts argv[0] with the environment plus `env` ("NAME=VALUE"), stdin and stdout closed.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& errFile);
    ~Child();  // SIGKILL and reap if still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    /// The exit status (128 + signal for a killed child), or -1 if it still runs after `limit`.
    int wait(std::chrono::milliseconds limit);
    /// Waits until the stderr file holds `text`; false after `limit` or if the child ended.
    bool waitForText(const std::string& text, std::chrono::milliseconds limit);
    std::string err() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string errFile_;
};
