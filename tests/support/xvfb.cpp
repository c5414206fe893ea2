/*
 * Starts the server in a forked child and learns its display number through a pipe held by the
 * parent, so the number's arrival also says that the server is up. The pid given out by the start
 * is what the stop later signals and reaps.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

std::string start_xvfb(pid_t& pid, const std::string& screen,
                       const std::vector<std::string>& flags) {
    pid = -1;
    int ready[2];
    if (pipe(ready) != 0) return "";
    // -displayfd picks a free display number and writes it once the server
    // takes connections.
    std::vector<std::string> args = {
        "Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent gives up its own write end: with it open, a server that died early would bring no
    // end-of-file, and the loop below would sit out its full 10 s.
    close(ready[1]);
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) return "";
    return ":" + number;
}

void stop_xvfb(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}
