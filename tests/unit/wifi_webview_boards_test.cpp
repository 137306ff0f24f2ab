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
