#pragma once
// Opening a web page or a mail link with the desktop's handler. Tests
// replace the opener through the hook, so no browser ever starts in a test.
#include <functional>
#include <string>

// TRUE when the desktop took the link.
bool BrOpenUrl(const std::string& url);
using OpenUrlFn = std::function<bool(const std::string& url)>;
OpenUrlFn SetOpenUrlHook(OpenUrlFn fn);
