#include "platform/gui/links.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/gui/framework.h"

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

bool BrOpenUrl(const std::string& url)
{
    if (UrlHook())
        return UrlHook()(url);
    return QDesktopServices::openUrl(QUrl(Qs(url)));
}
