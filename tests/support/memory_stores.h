#pragma once

#include "platform/credential_store.h"
#include "platform/preferences_store.h"

#include <QHash>
#include <QStringList>

// In-memory preferences that answer on the event loop's next turn and can be told to fail.
class MemoryPreferencesStore : public PreferencesStore {
public:
    QHash<QString, QVariant> values;
    bool failReads = false;
    bool failWrites = false;
    QStringList writtenKeys; // every key written or removed, in order

    QCoro::Task<void> remove(QString key) override;

protected:
    QCoro::Task<std::optional<QVariant>> read(QString key) override;
    QCoro::Task<void> write(QString key, QVariant value) override;
};

// In-memory secrets that answer on the event loop's next turn and can be told to fail.
class MemoryCredentialStore : public CredentialStore {
public:
    QHash<QString, QString> values;
    bool fail = false;
    QStringList operations; // "read <key>", "write <key>", "remove <key>"

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
};
