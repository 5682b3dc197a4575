#pragma once
// Calls handed to the user-interface thread from any thread.
//
// The window layer installs a post hook that queues the call into its event
// loop (a queued call on the application object). Without a hook the calls
// wait in a queue of their own, which PumpUiQueue runs on the thread that
// pumps (tests, and programs without windows). Nothing is lost: calls queued
// before a hook is installed are handed to it in order when it is.
#include <functional>

using UiCall = std::function<void()>;
using UiPostHook = std::function<void(UiCall)>;

// Safe from any thread, at any time of the program's life.
void PostToUiThread(UiCall call);

// Installs (or, with an empty hook, removes) the window layer's hook and
// returns the previous one, once every call of the previous one under way
// has left it: from then on nothing reaches it. The hook must only queue the
// call for the user-interface thread, never run it on the posting thread,
// nor install a hook itself (that would wait for its own call); before its
// event loop goes away the window layer removes the hook, and later calls
// wait in the queue unrun.
UiPostHook SetUiPostHook(UiPostHook hook);

// Runs the calls waiting in the queue, in the order they were posted. When
// the queue is empty it first waits up to `maxWaitMs` for a call to arrive.
// Returns how many calls ran.
int PumpUiQueue(int maxWaitMs = 0);

// Pumps the queue until `done` is true or `limitMs` has passed; says whether
// `done` became true. For code that must wait without blocking the calls
// posted to the user-interface thread.
bool PumpUiQueueUntil(const std::function<bool()>& done, int limitMs);
