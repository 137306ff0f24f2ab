#include "platform/preferences_store.h"

#include "core/app_error.h"
#include "core/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

namespace {
AppError wrongType(const QString &key, const char *expected)
{
    return AppError(QStringLiteral("Preference \"%1\" is not %2").arg(key, QLatin1String(expected)));
}
} // namespace

QCoro::Task<std::optional<QString>> PreferencesStore::getString(QString key)
{
    const auto value = co_await read(key);
    if (!value) {
        co_return std::nullopt;
    }
    if (value->typeId() != QMetaType::QString) {
        throw wrongType(key, "a text");
    }
    co_return value->toString();
}

QCoro::Task<std::optional<qint64>> PreferencesStore::getInt(QString key)
{
    const auto value = co_await read(key);
    if (!value) {
        co_return std::nullopt;
    }
    switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        co_return value->toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 number = value->toString().toLongLong(&ok);
        if (ok) {
            co_return number;
        }
        break;
    }
    default:
        break;
    }
    throw wrongType(key, "an integer");
}

QCoro::Task<std::optional<bool>> PreferencesStore::getBool(QString key)
{
    const auto value = co_await read(key);
    if (!value) {
        co_return std::nullopt;
    }
    if (value->typeId() == QMetaType::Bool) {
        co_return value->toBool();
    }
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString();
        if (text == QLatin1String("true")) {
            co_return true;
        }
        if (text == QLatin1String("false")) {
            co_return false;
        }
    }
    throw wrongType(key, "a yes/no value");
}

QCoro::Task<void> PreferencesStore::setString(QString key, QString value)
{
    QVariant stored(std::move(value));
    co_await write(std::move(key), std::move(stored));
}

QCoro::Task<void> PreferencesStore::setInt(QString key, qint64 value)
{
    QVariant stored(value);
    co_await write(std::move(key), std::move(stored));
}

QCoro::Task<void> PreferencesStore::setBool(QString key, bool value)
{
    QVariant stored(value);
    co_await write(std::move(key), std::move(stored));
}

QSettingsPreferencesStore::QSettingsPreferencesStore(QString filePath)
    : _filePath(std::move(filePath))
{
}

QString QSettingsPreferencesStore::defaultFilePath()
{
    // Named explicitly, so the application and its command-line client share one file whatever the
    // executable is called.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Tornvale/settings.ini"));
}

namespace {
void syncOrThrow(QSettings &settings, const QString &key)
{
    settings.sync();
    // The status is the first error: a format error of the file as it was read stays after a good write.
    if (settings.status() == QSettings::AccessError) {
        throw AppError(QStringLiteral("Could not write the preference \"%1\" to %2").arg(key, settings.fileName()));
    }
}

// QSettings parses a file once per process and keeps what it read while the file's size and time stay the same,
// so only the first reader hears of a format error: the files found damaged are remembered here.
struct FileStamp {
    qint64 size;
    QDateTime modified;
};
QMutex damagedFilesMutex;
QHash<QString, FileStamp> damagedFiles;

bool isDamaged(const QSettings &settings, const QString &filePath)
{
    const QFileInfo file(filePath);
    const QMutexLocker lock(&damagedFilesMutex);
    if (settings.status() == QSettings::FormatError) {
        damagedFiles.insert(filePath, FileStamp{file.size(), file.lastModified()});
        return true;
    }
    const auto found = damagedFiles.constFind(filePath);
    return found != damagedFiles.constEnd() && file.exists() && found->size == file.size() &&
           found->modified == file.lastModified();
}

// QSettings writes a file it could read only in part anew from that part, and the rest is gone. Before the
// first write over such a file, the whole file is copied beside it ("settings.ini.damaged", then
// "settings.ini.damaged-2", ...); when it cannot be copied nothing is written.
void keepDamagedFile(const QSettings &settings, const QString &filePath)
{
    if (!isDamaged(settings, filePath)) {
        return;
    }
    QString aside = filePath + QStringLiteral(".damaged");
    for (int number = 2; QFileInfo::exists(aside); ++number) {
        aside = filePath + QStringLiteral(".damaged-") + QString::number(number);
    }
    if (!QFile::copy(filePath, aside)) {
        throw AppError(QStringLiteral("The preferences file %1 is damaged and could not be kept aside").arg(filePath));
    }
    {
        const QMutexLocker lock(&damagedFilesMutex);
        damagedFiles.remove(filePath); // kept: what is written next is the file
    }
    logLine(QStringLiteral("[SETTINGS] the preferences file %1 is damaged; it is kept as %2 and written anew")
                .arg(filePath, aside));
}
} // namespace

QCoro::Task<std::optional<QVariant>> QSettingsPreferencesStore::read(QString key)
{
    QSettings settings(_filePath, QSettings::IniFormat);
    if (isDamaged(settings, _filePath)) {
        throw AppError(QStringLiteral("The preferences file %1 is damaged").arg(_filePath));
    }
    if (!settings.contains(key)) {
        co_return std::nullopt;
    }
    co_return settings.value(key);
}

QCoro::Task<void> QSettingsPreferencesStore::write(QString key, QVariant value)
{
    QDir().mkpath(QFileInfo(_filePath).absolutePath());
    QSettings settings(_filePath, QSettings::IniFormat);
    keepDamagedFile(settings, _filePath);
    settings.setValue(key, value);
    syncOrThrow(settings, key);
    co_return;
}

QCoro::Task<void> QSettingsPreferencesStore::remove(QString key)
{
    QSettings settings(_filePath, QSettings::IniFormat);
    keepDamagedFile(settings, _filePath);
    settings.remove(key);
    syncOrThrow(settings, key);
    co_return;
}
