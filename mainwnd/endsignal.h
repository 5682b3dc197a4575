#pragma once
// A termination signal (SIGTERM, SIGHUP, SIGINT) ends the program as Exit
// does, without any question: running jobs are stopped, the work directory
// is removed, and the event loop ends.
void InstallProgramEndSignals();
// What the signal does, on the user-interface thread.
void EndProgramOnSignal(int signal);
