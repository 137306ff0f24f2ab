// The speed limit as the device screen reads, shows and writes it: which cached values are kept, the two lines
// of the speed row, what the sheet starts with, which numbers it accepts and the max-limit text it saves.
#include "qt_printers.h"
#include "utils/speed_limit_text.h"

#include <gtest/gtest.h>

#include <ostream>

namespace SpeedLimitText {
void PrintTo(const Field &field, std::ostream *out)
{
    *out << '{' << field.number.toStdString() << ' ' << field.unit.toStdString() << '}';
}
void PrintTo(const SheetValues &values, std::ostream *out)
{
    *out << "{up ";
    PrintTo(values.upload, out);
    *out << ", down ";
    PrintTo(values.download, out);
    *out << '}';
}
void PrintTo(const Parts &parts, std::ostream *out)
{
    *out << '{' << parts.upload.toStdString() << " | " << parts.download.toStdString() << '}';
}
} // namespace SpeedLimitText

using namespace SpeedLimitText;

TEST(SpeedLimitTextTest, CachedLimitsWithoutASlashOrWithAZeroPairAreDropped)
{
    const QList<std::pair<QString, bool>> cases{
        {QStringLiteral("10M/5M"), true},
        {QStringLiteral("1.5K/512K"), true},
        {QStringLiteral("100M/50M"), true},
        {QStringLiteral("0/5M"), true}, // only the exact "0/0" is a zero pair without units
        {QString(), false},
        {QStringLiteral("5M"), false},
        {QStringLiteral("0/0"), false},
        {QStringLiteral("0K/0K"), false},
        {QStringLiteral("0m/0m"), false},
        {QStringLiteral("10M/0M"), false}, // "0M/0M" inside it
        {QStringLiteral("20k/0k"), false},
    };
    for (const auto &[limit, valid] : cases) {
        EXPECT_EQ(isValidCachedLimit(limit), valid) << limit.toStdString();
    }
}

TEST(SpeedLimitTextTest, TheSpeedRowShowsBothHalvesOrTheWholeTextTwice)
{
    const QList<std::pair<QString, Parts>> cases{
        {QStringLiteral("10M/5M"), {QStringLiteral("10M"), QStringLiteral("5M")}},
        {QStringLiteral(" 10M / 5M "), {QStringLiteral("10M"), QStringLiteral("5M")}},
        {QStringLiteral("10M"), {QStringLiteral("10M"), QStringLiteral("10M")}},
        {QStringLiteral("1M/2M/3M"), {}},
        {QStringLiteral("/"), {}},
    };
    for (const auto &[limit, parts] : cases) {
        EXPECT_EQ(displayParts(limit), parts) << limit.toStdString();
    }
}

TEST(SpeedLimitTextTest, TheSheetStartsFromEachHalfReadAsANumberAndAUnit)
{
    const auto field = [](const char *number, const char *unit) {
        return Field{QString::fromLatin1(number), QString::fromLatin1(unit)};
    };
    const QList<std::pair<QString, SheetValues>> cases{
        {QStringLiteral("10M/5M"), {field("10", "M"), field("5", "M")}},
        {QStringLiteral("1.5k/512K"), {field("1.5", "K"), field("512", "K")}},
        {QStringLiteral(" 20/3m "), {field("20", "M"), field("3", "M")}},
        // No "/": the download field starts empty.
        {QStringLiteral("10M"), {field("10", "M"), field("", "M")}},
        {QString(), {field("", "M"), field("", "M")}},
        // Gigabits, words, blanks inside a half and a third half are not read.
        {QStringLiteral("1G/fast"), {field("", "M"), field("", "M")}},
        {QStringLiteral("10M /5M"), {field("", "M"), field("5", "M")}},
        {QStringLiteral("1M/2K/3M"), {field("1", "M"), field("2", "K")}},
        {QStringLiteral(".5M/5.M"), {field("", "M"), field("", "M")}},
    };
    for (const auto &[limit, values] : cases) {
        EXPECT_EQ(sheetValues(limit), values) << limit.toStdString();
    }
}

TEST(SpeedLimitTextTest, OnlyNumbersAboveZeroAreAccepted)
{
    for (const char *accepted : {"10", " 2.5 ", "0.1"}) {
        EXPECT_TRUE(isValidNumber(QString::fromLatin1(accepted))) << accepted;
    }
    for (const char *refused : {"", "  ", "0", "0.0", "-5", "abc", "10M", "inf", "nan"}) {
        EXPECT_FALSE(isValidNumber(QString::fromLatin1(refused))) << refused;
    }
}

TEST(SpeedLimitTextTest, TheSavedLimitIsUploadThenDownloadWithTrimmedNumbers)
{
    EXPECT_EQ(
        composeMaxLimit({{QStringLiteral(" 10 "), QStringLiteral("M")}, {QStringLiteral("5"), QStringLiteral("K")}}),
        QStringLiteral("10M/5K"));
    // What the sheet starts with is saved back unchanged.
    EXPECT_EQ(composeMaxLimit(sheetValues(QStringLiteral("1.5k/512K"))), QStringLiteral("1.5K/512K"));
}
