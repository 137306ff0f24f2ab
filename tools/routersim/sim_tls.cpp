#include "sim_tls.h"

#include "core/app_error.h"

#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
QByteArray readFile(const QString &path, const char *what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(
            QStringLiteral("cannot read the TLS %1 %2: %3").arg(QLatin1String(what), path, file.errorString()));
    }
    return file.readAll();
}

SimTlsIdentity fromPem(const QByteArray &certificatePem, const QByteArray &keyPem, const QString &origin)
{
    SimTlsIdentity identity;
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(certificatePem, QSsl::Pem);
    if (certificates.isEmpty()) {
        throw AppError(QStringLiteral("no PEM certificate in %1").arg(origin));
    }
    identity.certificate = certificates.first();
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        identity.key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!identity.key.isNull()) {
            break;
        }
    }
    if (identity.key.isNull()) {
        throw AppError(QStringLiteral("no usable PEM private key (RSA or EC, unencrypted) in %1").arg(origin));
    }
    return identity;
}
} // namespace

SimTlsIdentity loadSimTlsIdentity(const QString &certificatePath, const QString &keyPath)
{
    const QByteArray certificate = readFile(certificatePath, "certificate");
    const QByteArray key = readFile(keyPath, "key");
    return fromPem(certificate, key, certificatePath + QStringLiteral(" / ") + keyPath);
}

QCoro::Task<SimTlsIdentity> generateSimTlsIdentity()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        throw AppError(QStringLiteral("cannot make a TLS certificate: the openssl program is not on PATH "
                                      "(install it, or pass a certificate and key)"));
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        throw AppError(
            QStringLiteral("cannot make a TLS certificate: no temporary folder (%1)").arg(folder.errorString()));
    }
    const QString certificatePath = folder.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A P-256 key is made in milliseconds, where RSA would slow every test run.
    const QStringList arguments{QStringLiteral("req"),
                                QStringLiteral("-x509"),
                                QStringLiteral("-newkey"),
                                QStringLiteral("ec"),
                                QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"),
                                QStringLiteral("-nodes"),
                                QStringLiteral("-days"),
                                QStringLiteral("30"),
                                QStringLiteral("-subj"),
                                QStringLiteral("/CN=tornvale-routersim"),
                                QStringLiteral("-addext"),
                                QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                                QStringLiteral("-keyout"),
                                keyPath,
                                QStringLiteral("-out"),
                                certificatePath};
    const bool started = co_await qCoro(process).start(openssl, arguments);
    if (!started) {
        throw AppError(
            QStringLiteral("cannot make a TLS certificate: openssl did not start (%1)").arg(process.errorString()));
    }
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(30));
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw AppError(QStringLiteral("cannot make a TLS certificate: openssl failed: %1")
                           .arg(QString::fromLocal8Bit(process.readAll()).trimmed()));
    }
    const QByteArray certificate = readFile(certificatePath, "certificate");
    const QByteArray key = readFile(keyPath, "key");
    SimTlsIdentity identity = fromPem(certificate, key, QStringLiteral("the certificate openssl made"));
    co_return identity;
}
