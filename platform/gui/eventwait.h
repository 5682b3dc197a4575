#pragma once
// Waiting on the user-interface thread without blocking its events: a
// nested event loop that handles events, idle work and posted calls as the
// main loop does, until a condition holds.
#include <functional>

// Runs a nested event loop until `done` says TRUE (it is asked on entry and
// each time the loop has handled what was waiting and is about to block) or
// until `limitMs` has passed (negative: no limit). Between events the thread
// blocks; it never spins. Returns FALSE when the program is quitting (the
// application's exit ended the loop, or had been asked for before it began).
bool RunEventsUntil(const std::function<bool()>& done, int limitMs);
