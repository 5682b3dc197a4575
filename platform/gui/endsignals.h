#pragma once
// The signals that ask a program to end (SIGTERM, SIGHUP, SIGINT) reach the
// event loop as an ordinary call: the signal handler only writes the
// signal's number into a pipe, and a socket notifier on the other end calls
// the handler given here on the user-interface thread. Needs a
// QCoreApplication.
#include <functional>

void InstallEndSignals(std::function<void(int signal)> onSignal);
