#include "db/wait_hook.h"

#include <utility>

namespace orbita::db {
namespace {

WaitHook &installed()
{
    static WaitHook hook;
    return hook;
}

}  // namespace

WaitHook setWaitHook(WaitHook hook) { return std::exchange(installed(), std::move(hook)); }

void callWaitHook()
{
    // A copy: the hook may install another one while it runs.
    const WaitHook hook = installed();
    if (hook)
        hook();
}

}  // namespace orbita::db
