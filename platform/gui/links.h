#pragma once
// Opening a web page or a mail link with the desktop's opener (xdg-open).
// Tests replace the opener through the hook, so no browser ever starts in a
// test.
#include <functional>
#include <string>

// Hands the link to the opener. `done` runs on the user-interface thread
// with the outcome: FALSE at once when the opener cannot be started, else
// when it has ended (FALSE when it ended with a failure status, as it does
// when no program takes the link). The opener may run as long as the
// program it starts, so `done` must not rely on a window of the caller.
void BrOpenUrl(const std::string& url, std::function<void(bool opened)> done);
// A hook answers at once whether the link was taken.
using OpenUrlFn = std::function<bool(const std::string& url)>;
OpenUrlFn SetOpenUrlHook(OpenUrlFn fn);
