#include "memory_stores.h"

#include "core/app_error.h"
#include "core/completion.h"

QCoro::Task<std::optional<QVariant>> MemoryPreferencesStore::read(QString key)
{
    co_await NextTurn{};
    if (failReads) {
        throw AppError(QStringLiteral("preferences unavailable"));
    }
    if (!values.contains(key)) {
        co_return std::nullopt;
    }
    co_return values.value(key);
}

QCoro::Task<void> MemoryPreferencesStore::write(QString key, QVariant value)
{
    co_await NextTurn{};
    writtenKeys.append(key);
    if (failWrites) {
        throw AppError(QStringLiteral("preferences unavailable"));
    }
    values.insert(key, value);
}

QCoro::Task<void> MemoryPreferencesStore::remove(QString key)
{
    co_await NextTurn{};
    writtenKeys.append(key);
    if (failWrites) {
        throw AppError(QStringLiteral("preferences unavailable"));
    }
    values.remove(key);
}

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key)
{
    co_await NextTurn{};
    operations.append(QStringLiteral("read ") + key);
    if (fail) {
        throw AppError(QStringLiteral("credential store unavailable"));
    }
    if (!values.contains(key)) {
        co_return std::nullopt;
    }
    co_return values.value(key);
}

QCoro::Task<void> MemoryCredentialStore::write(QString key, QString value)
{
    co_await NextTurn{};
    operations.append(QStringLiteral("write ") + key);
    if (fail) {
        throw AppError(QStringLiteral("credential store unavailable"));
    }
    values.insert(key, value);
}

QCoro::Task<void> MemoryCredentialStore::remove(QString key)
{
    co_await NextTurn{};
    operations.append(QStringLiteral("remove ") + key);
    if (fail) {
        throw AppError(QStringLiteral("credential store unavailable"));
    }
    values.remove(key);
}
