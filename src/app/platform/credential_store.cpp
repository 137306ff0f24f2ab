#include "platform/credential_store.h"

#include "core/app_error.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {
template<typename Job>
std::unique_ptr<Job> makeJob(const QString &serviceName, const QString &key)
{
    auto job = std::make_unique<Job>(serviceName);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<void> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

AppError failure(const char *what, const QString &key, const QKeychain::Job &job)
{
    return AppError(
        QStringLiteral("Credential store could not %1 \"%2\": %3").arg(QLatin1String(what), key, job.errorString()));
}
} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString serviceName)
    : _serviceName(std::move(serviceName))
{
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(_serviceName, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw failure("read", key, *job);
    }
    co_return job->textData();
}

QCoro::Task<void> KeychainCredentialStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(_serviceName, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) {
        throw failure("write", key, *job);
    }
}

QCoro::Task<void> KeychainCredentialStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(_serviceName, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw failure("delete", key, *job);
    }
}
