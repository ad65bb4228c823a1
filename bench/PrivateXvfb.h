#pragma once
// A 1920x1080 Xvfb of a benchmark's own, on the first free display of a
// range, so that benchmarks running side by side never share one.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace muralo::bench {

inline void StopPrivateXvfb(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// Starts it on the first free display from `first` up to `last` (not
// included); its name goes to `display` and its process to `pid`. False
// when none would start.
inline bool StartPrivateXvfb(int first, int last, std::string& display, pid_t& pid) {
    for (int n = first; n < last; ++n) {
        const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (access(sock.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
        display = std::string(":").append(std::to_string(n));
        std::vector<std::string> args{"Xvfb",         display,    "-screen",   "0",
                                      "1920x1080x24", "-noreset", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 100 && access(sock.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (access(sock.c_str(), F_OK) == 0) return true;
        StopPrivateXvfb(pid);
    }
    return false;
}

} // namespace muralo::bench
