#include "platform/gui/links.h"

#include <memory>
#include <thread>

#include "platform/process.h"
#include "platform/uithread.h"

static OpenUrlFn& UrlHook()
{
    static OpenUrlFn fn;
    return fn;
}

OpenUrlFn SetOpenUrlHook(OpenUrlFn fn)
{
    OpenUrlFn old = UrlHook();
    UrlHook() = std::move(fn);
    return old;
}

void BrOpenUrl(const std::string& url, std::function<void(bool opened)> done)
{
    if (UrlHook()) {
        const bool opened = UrlHook()(url);
        if (done)
            done(opened);
        return;
    }
    pid_t pid = -1;
    if (!SpawnWords({"xdg-open", url}, SpawnOptions{}, pid)) {
        if (done)
            done(false);
        return;
    }
    // The opener's status tells whether anything took the link; it is
    // waited for on a thread of its own, and the outcome comes back as a
    // call on the user-interface thread.
    auto report = std::make_shared<std::function<void(bool)>>(std::move(done));
    try {
        std::thread([pid, report] {
            const int code = WaitProcess(pid);
            PostToUiThread([report, code] {
                if (*report)
                    (*report)(code == 0);
            });
        }).detach();
    } catch (...) {
        ReapInBackground(pid);
    }
}
