#pragma once
// Starting outside programs without a shell.
//
// A command line is split into words: blanks (space, TAB, CR, LF) separate
// words, and a double-quoted stretch keeps its blanks (the quotes themselves
// are dropped, so "a b" gives one word a b and "" gives an empty word).
// There are no other escapes: a backslash is an ordinary character.
//
// The first word names the program. A word holding "/" is used as it
// stands; any other is looked up in the folder of the running executable
// first, then in the folders of PATH as the process environment table has it.
//
// Children get the process environment table (ProcessEnv().Block()) as their
// whole environment. Every descriptor this layer opens is close-on-exec, so
// a child holds only the standard handles it is given.
#include <sys/types.h>

#include <string>
#include <vector>

// Splits a command line into its words.
std::vector<std::string> SplitCommandLine(const std::string& cmdLine);

// The file that a program word names, or "" when there is none that can be
// run.
std::string FindProgram(const std::string& word);

struct SpawnOptions {
    // Descriptors the child gets as standard input, output and error; -1
    // leaves the parent's own.
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // The child leads a process group of its own.
    bool newProcessGroup = false;
};

// Starts the command line. On success `pid` is the child; on failure `error`
// (when given) says why and the result is false. The caller must reap the
// child: WaitProcess, or ReapInBackground.
bool SpawnProcess(const std::string& cmdLine, const SpawnOptions& opts, pid_t& pid, std::string* error = nullptr);
// Same with the words already split.
bool SpawnWords(const std::vector<std::string>& words, const SpawnOptions& opts, pid_t& pid,
                std::string* error = nullptr);

// Waits for the child without a time limit and gives its exit code; a child
// killed by a signal gives 128 + signal. -1 when there is no such child.
int WaitProcess(pid_t pid);
// The exit code when the child has already ended (it is then reaped), else
// false and the child is left alone.
bool TryWaitProcess(pid_t pid, int& exitCode);
// Leaves the child to a background waiter that reaps it when it ends.
void ReapInBackground(pid_t pid);

// How a child ended: its exit code (128 + signal for a signal, as above) and
// the signal that ended it, 0 when it exited by itself (so an exit with 139
// is told apart from signal 11).
struct ProcessEnd {
    int exitCode = -1;
    int signal = 0;
};
// As TryWaitProcess, with how the child ended.
bool TryWaitProcessEnd(pid_t pid, ProcessEnd& end);
// A descriptor that polls readable once the child has ended (close-on-exec),
// or -1 where the system has none to give.
int OpenProcessFd(pid_t pid);

// An anonymous pipe with both ends close-on-exec.
bool MakePipe(int fds[2]);
// Exit code from a wait status: the exit value, or 128 + signal.
int ExitCodeFromStatus(int status);
