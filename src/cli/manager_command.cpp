#include "manager_command.h"

#include "services/mikrotik_service_manager.h"
#include "services/settings_service.h"
#include "utils/tasks.h"

namespace {
// (`body` is owned by the caller, whose frame outlives this one.)
QCoro::Task<int> logInAndRun(MikroTikServiceManager &manager, MikroTikConnection connection,
                             const ManagerCommandBody *body)
{
    if (!co_await manager.connect(connection)) {
        err() << "Login refused or router unreachable: " << connection.address() << '\n';
        co_return CliRefused;
    }
    QCoro::Task<int> work = (*body)(manager);
    const int code = co_await std::move(work);
    co_return code;
}

// The command line's code page, not the application's stored one.
MikroTikServiceManager &managerFor(const RouterOptions &options)
{
    SettingsService::instance().routerTexts()->setEncoding(options.textEncoding);
    return MikroTikServiceManager::instance();
}
} // namespace

QCoro::Task<int> runManagerCommand(RouterOptions options, ManagerCommandBody body, ManagerCommandPrelude prelude)
{
    MikroTikServiceManager &manager = managerFor(options);
    options.endpoint.password = readPassword();
    if (prelude) {
        if (const std::optional<int> exit = prelude()) {
            co_return *exit;
        }
    }
    int code = CliOk;
    try {
        const QString what = QStringLiteral("the router did not answer within the time-out");
        // (The task is made before the await: g++ 12 mishandles temporaries inside a co_await expression.)
        QCoro::Task<int> work = logInAndRun(manager, options.endpoint, &body);
        code = co_await withTimeout(Clock::system(), std::move(work), options.timeout, what);
    } catch (...) {
        reportFailure(std::current_exception());
        code = CliFailed;
    }
    manager.disconnect();
    co_return code;
}

QCoro::Task<int> runOpenEndedManagerCommand(RouterOptions options, ManagerCommandBody body)
{
    MikroTikServiceManager &manager = managerFor(options);
    options.endpoint.password = readPassword();
    int code = CliOk;
    try {
        const QString what = QStringLiteral("the router did not answer within the time-out");
        QCoro::Task<bool> login = manager.connect(options.endpoint);
        const bool accepted = co_await withTimeout(Clock::system(), std::move(login), options.timeout, what);
        if (accepted) {
            QCoro::Task<int> work = body(manager);
            code = co_await std::move(work);
        } else {
            err() << "Login refused or router unreachable: " << options.endpoint.address() << '\n';
            code = CliRefused;
        }
    } catch (...) {
        reportFailure(std::current_exception());
        code = CliFailed;
    }
    manager.disconnect();
    co_return code;
}
