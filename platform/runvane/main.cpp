// Runvane: the launcher of Brindle's background jobs.
//
//   Runvane PROGRAM [ARGUMENT...]
//
// Runs PROGRAM with its arguments, each one word as Runvane received it, in
// place of itself: the program keeps Runvane's standard input, output and
// error (a job's pipes) and its environment, and Runvane's exit status is
// the program's. PROGRAM is taken as it stands when it holds "/", otherwise
// it is looked up in Runvane's own folder first, then along PATH.
//
// When the program cannot be run, Runvane writes a line saying so to its
// standard error and exits with 127 (no such program) or 126 (found but not
// runnable, or no memory to look for it). With no program given it says
// how it is used and exits with 2.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/process.h"

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Runvane: no command given (usage: Runvane PROGRAM [ARGUMENT...])\n");
        return 2;
    }
    std::string program;
    try {
        program = FindProgram(argv[1]);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Runvane: cannot run \"%s\": %s\n", argv[1], std::strerror(ENOMEM));
        return 126;
    }
    if (program.empty()) {
        std::fprintf(stderr, "Runvane: cannot run \"%s\": program not found\n", argv[1]);
        return 127;
    }
    ::execve(program.c_str(), argv + 1, environ);
    int err = errno;
    std::fprintf(stderr, "Runvane: cannot run \"%s\": %s\n", program.c_str(), std::strerror(err));
    return err == ENOENT ? 127 : 126;
}
