#pragma once

// The certificate and key the simulator serves TLS with: read from PEM files, or made fresh at start.

#include <QCoroTask>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

struct SimTlsIdentity {
    QSslCertificate certificate;
    QSslKey key;

    bool isValid() const { return !certificate.isNull() && !key.isNull(); }
};

// Reads a PEM certificate and its PEM private key (RSA or EC). Throws AppError naming what failed.
SimTlsIdentity loadSimTlsIdentity(const QString &certificatePath, const QString &keyPath);

// A new self-signed certificate for 127.0.0.1 and localhost, made by the `openssl` program in a temporary
// folder that is gone when this returns. Throws AppError when openssl is missing or fails.
[[nodiscard]] QCoro::Task<SimTlsIdentity> generateSimTlsIdentity();
