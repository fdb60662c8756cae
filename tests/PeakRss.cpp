// Runs a program and writes its peak resident memory in KiB into a file. A test cannot measure
// the programs it starts itself: a child begins as a copy of the test, whose memory then counts
// in the child's peak. Started from this small program, the measured one begins small.
// Usage: velmora-peakrss REPORT PROGRAM [ARGUMENTS...]; exits with the program's exit code.

#include <cerrno>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: velmora-peakrss REPORT PROGRAM [ARGUMENTS...]\n");
        return 64;
    }
    const pid_t pid = ::fork();
    if (pid < 0)
        return 71;
    if (pid == 0) {
        ::execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return 71;
    }
    FILE *report = std::fopen(argv[1], "w");
    if (!report || std::fprintf(report, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(report) != 0)
        return 74;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
