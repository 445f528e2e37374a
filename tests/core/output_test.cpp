// Output temporaries and the signal handler that removes them.
#include "core/output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

extern "C" void removeAndExit(int) {
    vCnvOutputRemovePending();
    _exit(0);
}

}  // namespace

// An interrupt that comes at any moment of a write, the making of its temporary
// included, leaves no temporary behind: the handler knows every temporary that exists.
TEST(Output, AnInterruptAtAnyMomentLeavesNoTemporary) {
    const fs::path dir = fs::temp_directory_path() / ("output_test." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string target = (dir / "out.txt").string();
    std::ofstream(target) << "the earlier file";  // a replaced file's owner and mode are copied
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        // The child holds the signal until its handler is there.
        sigset_t term, before;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, &before);
        const pid_t pid = fork();
        if (pid == 0) {
            struct sigaction action {};
            action.sa_handler = removeAndExit;
            sigemptyset(&action.sa_mask);
            sigaction(SIGTERM, &action, nullptr);
            sigprocmask(SIG_SETMASK, &before, nullptr);
            for (;;) {
                FILE *out = pCnvOutputCreate(target.c_str());
                if (!out) _exit(2);
                std::fputs("the earlier file", out);
                std::fclose(out);
            }
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
        ASSERT_GE(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 2000));
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (const auto &e : fs::directory_iterator(dir)) {
            ASSERT_EQ(e.path().filename().string(), "out.txt") << "after " << round << " interrupts";
        }
    }
    fs::remove_all(dir);
}
