#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The encrypted store of secrets (the saved router account). Every failure reaches the caller as an
// AppError; there is no plaintext fallback.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored secret, or none when the key has no entry.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    [[nodiscard]] virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a key that has no entry is not a failure.
    [[nodiscard]] virtual QCoro::Task<void> remove(QString key) = 0;
};

// The operating system's keyring through QtKeychain (Credential Manager on Windows, Secret Service on Linux).
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString serviceName = QStringLiteral("Tornvale"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _serviceName;
};
