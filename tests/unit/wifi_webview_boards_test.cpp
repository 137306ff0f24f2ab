#include "qt_printers.h"
#include "utils/wifi_webview_boards.h"

#include <gtest/gtest.h>

TEST(WifiWebViewBoards, BoardKeyKeepsLowerCaseLettersAndDigits)
{
    EXPECT_EQ(normalizeWifiBoardKey(QStringLiteral("RBLHG-5nD")), QStringLiteral("rblhg5nd"));
    EXPECT_EQ(normalizeWifiBoardKey(QStringLiteral(" SXTsq lite5 ")), QStringLiteral("sxtsqlite5"));
    EXPECT_EQ(normalizeWifiBoardKey(QStringLiteral("911G-5HPacD_é/2")), QStringLiteral("911g5hpacd2"));
    EXPECT_EQ(normalizeWifiBoardKey(QString()), QString());
}

TEST(WifiWebViewBoards, Detection)
{
    struct Case {
        const char *name;
        QVariant boardName;
        QVariant model;
        bool webView;
    };
    const QList<Case> cases{
        {"model code", QStringLiteral("hAP ac"), QStringLiteral("RBSXTsq5nD"), true},
        {"model key despite spacing and case", QString(), QStringLiteral(" rb-lhgg 5acd "), true},
        {"model contains a code", QStringLiteral("Unknown"), QStringLiteral("RBLHG-5nD-XL"), true},
        {"model of another board wins over a listed board name", QStringLiteral("LHG5"), QStringLiteral("RB951Ui-2HnD"),
         false},
        {"board name when the model is Unknown", QStringLiteral("SXT Lite5"), QStringLiteral("Unknown"), true},
        {"board name when the model is lower-case unknown", QStringLiteral("LHG-5 XL"), QStringLiteral("unknown"),
         true},
        {"board name when the model is absent", QStringLiteral("QRT 5 ac"), QVariant(), true},
        {"board name key ignores punctuation", QStringLiteral("rblhg_5nd"), QStringLiteral("---"), true},
        {"second board name of an entry", QStringLiteral("RBLHG-5nD"), QString(), true},
        {"unlisted board, no model", QStringLiteral("hAP ac2"), QStringLiteral("Unknown"), false},
        {"unlisted model", QStringLiteral("RB4011iGS+"), QStringLiteral("RB4011iGS+5HacQ2HnD"), false},
        {"nothing known", QVariant(), QVariant(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OrderedMap info{{QStringLiteral("identity"), QStringLiteral("MikroTik")}};
        if (c.boardName.isValid()) {
            info.insert(QStringLiteral("board-name"), c.boardName);
        }
        if (c.model.isValid()) {
            info.insert(QStringLiteral("model"), c.model);
        }
        EXPECT_EQ(isWifiWebViewBoard(info), c.webView);
    }
}

namespace {
OrderedMap boardInfo(const QString &boardName, const QString &model)
{
    return OrderedMap{{QStringLiteral("board-name"), boardName}, {QStringLiteral("model"), model}};
}
} // namespace

// One table serves both rules; every entry is spelled out here, so a typo in any of them fails.
TEST(OutdoorBoards, EveryEntryServesBothRules)
{
    struct Entry {
        QStringList boardNames;
        QString modelCode;
        QStringList keys; // the board keys that entry contributes
    };
    const QList<Entry> expected{
        {{QStringLiteral("LHG5"), QStringLiteral("RBLHG-5nD")},
         QStringLiteral("RBLHG-5nD"),
         {QStringLiteral("lhg5"), QStringLiteral("rblhg5nd")}},
        {{QStringLiteral("SXTsq lite5")},
         QStringLiteral("RBSXTsq5nD"),
         {QStringLiteral("sxtsqlite5"), QStringLiteral("rbsxtsq5nd")}},
        {{QStringLiteral("SXT Lite5")},
         QStringLiteral("SXT 5nD r2"),
         {QStringLiteral("sxtlite5"), QStringLiteral("sxt5ndr2")}},
        {{QStringLiteral("LHG5 ac")},
         QStringLiteral("RBLHGG-5acD"),
         {QStringLiteral("lhg5ac"), QStringLiteral("rblhgg5acd")}},
        {{QStringLiteral("QRT 5")},
         QStringLiteral("911G-5HPnD"),
         {QStringLiteral("qrt5"), QStringLiteral("911g5hpnd")}},
        {{QStringLiteral("QRT 5 ac")},
         QStringLiteral("911G-5HPacD"),
         {QStringLiteral("qrt5ac"), QStringLiteral("911g5hpacd")}},
        {{QStringLiteral("LHG-5 XL")}, QStringLiteral("RBLHGG-5acD"), {QStringLiteral("lhg5xl")}},
        {{QStringLiteral("SEXTANT 5")}, QStringLiteral("911G-5HPnD"), {QStringLiteral("sextant5")}},
        {{QStringLiteral("SXT 6")},
         QStringLiteral("RBSXTG-6HPnD"),
         {QStringLiteral("sxt6"), QStringLiteral("rbsxtg6hpnd")}},
    };
    const QList<WifiWebViewBoardEntry> &table = wifiWebViewBoards();
    ASSERT_EQ(table.size(), expected.size());
    QStringList allKeys;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Entry &entry = expected[i];
        SCOPED_TRACE(entry.modelCode.toStdString());
        EXPECT_EQ(table[i].boardNames, entry.boardNames);
        EXPECT_EQ(table[i].modelCode, entry.modelCode);
        allKeys += entry.keys;

        // Web page: by the model code, and by each board name when the model is unknown.
        EXPECT_TRUE(isWifiWebViewBoard(boardInfo(QStringLiteral("Unknown"), entry.modelCode)));
        for (const QString &name : entry.boardNames) {
            EXPECT_TRUE(isWifiWebViewBoard(boardInfo(name, QStringLiteral("Unknown"))));
            EXPECT_TRUE(isWirelessUnsupportedBoard(boardInfo(name, QStringLiteral("Unknown"))));
        }
        // No wireless features: by either text.
        EXPECT_TRUE(isWirelessUnsupportedBoard(boardInfo(QStringLiteral("Unknown"), entry.modelCode)));
    }
    // The sixteen keys without wireless features are exactly those of the table's names and codes.
    EXPECT_EQ(wirelessUnsupportedBoardKeys(), allKeys);
    EXPECT_EQ(allKeys.size(), 16);

    EXPECT_FALSE(isWirelessUnsupportedBoard(boardInfo(QStringLiteral("hAP ac^2"), QStringLiteral("RBD52G-5HacD2HnD"))));
    EXPECT_FALSE(isWirelessUnsupportedBoard(boardInfo(QStringLiteral("Unknown"), QStringLiteral("Unknown"))));
    EXPECT_FALSE(isWirelessUnsupportedBoard(OrderedMap{}));
}
