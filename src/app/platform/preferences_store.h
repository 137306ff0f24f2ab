#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

// The key-value store of ordinary settings. Typed reads fail with an AppError when the stored value is not
// of the asked type; an absent key reads as none.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    [[nodiscard]] QCoro::Task<std::optional<QString>> getString(QString key);
    [[nodiscard]] QCoro::Task<std::optional<qint64>> getInt(QString key);
    [[nodiscard]] QCoro::Task<std::optional<bool>> getBool(QString key);

    [[nodiscard]] QCoro::Task<void> setString(QString key, QString value);
    [[nodiscard]] QCoro::Task<void> setInt(QString key, qint64 value);
    [[nodiscard]] QCoro::Task<void> setBool(QString key, bool value);
    [[nodiscard]] virtual QCoro::Task<void> remove(QString key) = 0;

protected:
    // The stored value as the backend holds it (a file-backed store gives text), or none when absent.
    [[nodiscard]] virtual QCoro::Task<std::optional<QVariant>> read(QString key) = 0;
    [[nodiscard]] virtual QCoro::Task<void> write(QString key, QVariant value) = 0;
};

// Preferences in an INI file through QSettings.
class QSettingsPreferencesStore : public PreferencesStore {
public:
    explicit QSettingsPreferencesStore(QString filePath);
    // The per-user file of the application: <config folder>/Tornvale/settings.ini.
    static QString defaultFilePath();

    QCoro::Task<void> remove(QString key) override;

protected:
    QCoro::Task<std::optional<QVariant>> read(QString key) override;
    QCoro::Task<void> write(QString key, QVariant value) override;

private:
    QString _filePath;
};
