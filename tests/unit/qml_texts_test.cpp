// The QML views read their texts as `Texts.<key>`: a key that the table lacks, or one that the texts map
// cannot hold, shows as an empty text without any error. These tests read the views' sources.
#include "utils/app_localizations.h"
#include "utils/app_texts.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Every `Texts.<name>` the views use, with the file that uses it.
QList<std::pair<QString, QString>> textReferences()
{
    QList<std::pair<QString, QString>> references;
    const QRegularExpression reference(QStringLiteral(R"(\bTexts\.([A-Za-z_][A-Za-z0-9_]*))"));
    QDirIterator files(QStringLiteral(TORNVALE_QML_SOURCES), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &match : reference.globalMatch(source)) {
            references.append({match.captured(1), path});
        }
    }
    return references;
}

} // namespace

TEST(QmlTexts, EveryTextTheViewsReadIsInTheTable)
{
    // The map's own members, which are not texts.
    const QSet<QString> members{QStringLiteral("languageCode"), QStringLiteral("rightToLeft")};
    const auto references = textReferences();
    ASSERT_FALSE(references.isEmpty()) << "no view reads a text: is TORNVALE_QML_SOURCES right?";
    for (const auto &[name, path] : references) {
        EXPECT_TRUE(AppLocalizations::hasKey(name) || members.contains(name))
            << "Texts." << name.toStdString() << " in " << path.toStdString();
    }
}

TEST(QmlTexts, EveryKeyOfTheTableReachesTheViewsInBothLanguages)
{
    // A key that clashes with a member of the map is refused by it and would read as that member instead.
    AppTexts texts(nullptr);
    for (const QLocale &locale : {QLocale(QLocale::Persian, QLocale::Iran), QLocale(QLocale::English)}) {
        texts.setLocale(locale);
        const AppLocalizations table(locale);
        for (const QString &key : AppLocalizations::keys()) {
            EXPECT_EQ(texts.value(key).toString(), table.text(key)) << key.toStdString();
        }
    }
}
