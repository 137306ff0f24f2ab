// Router texts: words that are not UTF-8 decoded with a Windows code page, and written back as they were read.
#include "qt_printers.h"
#include "routeros/reply_row.h"
#include "routeros/router_text.h"
#include "routeros/routeros_wire.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The byte-to-text table glibc's iconv gives for a code page (bytes it leaves undefined are absent).
QList<std::pair<char, QString>> iconvTable(int codePage)
{
    QFile file(QStringLiteral(TORNVALE_CODE_PAGE_FIXTURES "/windows-%1.tsv").arg(codePage));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no fixture " << file.fileName().toStdString();
        return {};
    }
    QList<std::pair<char, QString>> table;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> columns = line.split('\t');
        table.append({static_cast<char>(columns.at(0).toInt(nullptr, 16)), QString::fromUtf8(columns.at(2))});
    }
    return table;
}

// The word text that writtenBack() gives, as the bytes the encoder sends.
QByteArray written(const RouterText &text, const QString &edited)
{
    return routeros::wordBytes(text.writtenBack(edited));
}

// "دوربین پارکینگ" as a Persian Windows stores it, and as it reads: yeh as the Arabic yeh (0xED, U+064A), kaf as
// the keheh the code page has (0x98, U+06A9).
const QByteArray parkingCamera1256 = hex("cfe6d1c8ede420" "81c7d198ede490");
const QString parkingCameraText =
    QStringLiteral("\u062F\u0648\u0631\u0628\u064A\u0646 \u067E\u0627\u0631\u06A9\u064A\u0646\u06AF");
} // namespace

TEST(RouterTextCodec, EveryByteReadsAsIconvReadsItAndBackAsItself)
{
    for (const RouterTextEncoding encoding :
         {RouterTextEncoding::Windows1256, RouterTextEncoding::Windows1252, RouterTextEncoding::Windows1251}) {
        const int codePage = RouterTextEncodings::codePage(encoding);
        SCOPED_TRACE(codePage);
        const auto codec = RouterTextCodec::create(encoding);
        const auto table = iconvTable(codePage);
        EXPECT_GE(table.size(), 120);
        for (const auto &[byte, text] : table) {
            EXPECT_EQ(codec->decode(QByteArrayView(&byte, 1)).text, text) << "byte " << int(uchar(byte));
        }
        // Bytes iconv leaves undefined still come back as themselves when written.
        for (int value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            const QString text = codec->decode(QByteArrayView(&byte, 1)).text;
            EXPECT_EQ(codec->encode(text), QByteArray(1, byte)) << "byte " << value;
        }
    }
}

TEST(RouterTextCodec, WordsDecodeAsAWholeByTheirBytes)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        RouterTextEncoding encoding;
        QString text;
        bool fromCodePage;
    };
    const QString replacement(QChar::ReplacementCharacter);
    const Case cases[] = {
        {"UTF-8 stays UTF-8", QStringLiteral("دوربین").toUtf8(), RouterTextEncoding::Windows1256,
         QStringLiteral("دوربین"), false},
        {"Windows-1256 Persian", parkingCamera1256, RouterTextEncoding::Windows1256, parkingCameraText, true},
        // The Arabic kaf (0xDF) and the ZWNJ (0x9D).
        {"the ZWNJ", hex("e1df9dc7"), RouterTextEncoding::Windows1256, QStringLiteral("\u0644\u0643\u200C\u0627"),
         true},
        // A word is one or the other as a whole: valid UTF-8 beside code-page bytes is read in the code page.
        {"mixed", QByteArray("\xD8\xB3 ") + hex("d3"), RouterTextEncoding::Windows1256,
         QStringLiteral("ط³ س"), true},
        {"Windows-1251", hex("cff0e8e2e5f2"), RouterTextEncoding::Windows1251, QStringLiteral("Привет"), true},
        {"Windows-1252", hex("4ee46368"), RouterTextEncoding::Windows1252, QStringLiteral("Näch"), true},
        // Invalid in both: UTF-8 only shows one replacement character for each byte it cannot read.
        {"UTF-8 only", hex("41ff42c3"), RouterTextEncoding::Utf8Only, QStringLiteral("A") + replacement +
         QStringLiteral("B") + replacement, false},
        {"UTF-8 only keeps whole characters", QByteArray("\xD8\xB3") + hex("ff"), RouterTextEncoding::Utf8Only,
         QStringLiteral("س") + replacement, false},
        {"empty", QByteArray(), RouterTextEncoding::Windows1256, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto codec = RouterTextCodec::create(c.encoding);
        ReplyRow row;
        if (RouterTextCodec::isUtf8(c.bytes)) {
            row = replyRows({routeros::RawSentence::fromWords({QStringLiteral("!re"),
                                                                QStringLiteral("=comment=") + QString::fromUtf8(c.bytes)})},
                            codec)
                      .value(0);
        } else {
            row.insertBytes(QStringLiteral("comment"), c.bytes, codec);
        }
        EXPECT_EQ(row.value(QStringLiteral("comment")), c.text);
        EXPECT_EQ(row.text(QStringLiteral("comment")).fromCodePage(), c.fromCodePage);
    }
}

TEST(RouterTextCodec, RepliesKeepTheBytesAndAreDecodedAgainWithTheChosenCodePage)
{
    QByteArray comment = "=comment=" + parkingCamera1256;
    routeros::SentenceDecoder decoder;
    decoder.append(routeros::encodeLength(comment.size()) + comment + routeros::encodeSentence({QStringLiteral("=name=x")}));
    const auto sentence = decoder.nextRaw();
    ASSERT_TRUE(sentence.has_value());
    Reply reply = replyRows({*sentence});
    ASSERT_EQ(reply.size(), 1);
    EXPECT_TRUE(reply[0].value(QStringLiteral("comment")).contains(QChar::ReplacementCharacter));

    decodeTexts(reply, RouterTextCodec::create(RouterTextEncoding::Windows1256));
    EXPECT_EQ(reply[0].value(QStringLiteral("comment")), parkingCameraText);
    EXPECT_EQ(reply[0].text(QStringLiteral("comment")).bytes(), parkingCamera1256);
    // A later value of the same name replaces the bytes as well.
    reply[0].insert(QStringLiteral("comment"), QStringLiteral("plain"));
    EXPECT_FALSE(reply[0].text(QStringLiteral("comment")).keepsBytes());
}

TEST(RouterText, WrittenBackKeepsTheBytesItDidNotChange)
{
    const auto cp1256 = RouterTextCodec::create(RouterTextEncoding::Windows1256);
    const RouterText camera(parkingCamera1256, cp1256);
    const QString marker = QStringLiteral(" [Tornvale BAN]");

    // A marker added, then taken away: the code page's bytes, byte for byte.
    EXPECT_EQ(written(camera, camera.text() + marker), parkingCamera1256 + marker.toLatin1());
    const RouterText banned(parkingCamera1256 + marker.toLatin1(), cp1256);
    EXPECT_EQ(written(banned, camera.text()), parkingCamera1256);
    EXPECT_EQ(written(banned, QStringLiteral("[Tornvale BAN] ") + camera.text()),
              "[Tornvale BAN] " + parkingCamera1256);
    // New text in between that the code page has is written in it, so the word stays in one encoding.
    EXPECT_EQ(written(camera, camera.text() + QStringLiteral(" ب")), parkingCamera1256 + hex("20c8"));
    // Text the code page lacks is UTF-8: the characters survive, nothing becomes U+FFFD.
    EXPECT_EQ(written(camera, camera.text() + QStringLiteral(" ۱")), parkingCamera1256 + " " + QStringLiteral("۱").toUtf8());

    // Code-page bytes that happen to be valid UTF-8 (0xCA 0x81 is "ʁ") would read back as that: UTF-8 instead.
    EXPECT_EQ(written(camera, QStringLiteral("تپ")), QStringLiteral("تپ").toUtf8());
    const RouterText tah(hex("d8"), cp1256);
    EXPECT_EQ(written(tah, tah.text() + QStringLiteral("\u00A8")), QStringLiteral("\u0637\u00A8").toUtf8());

    // Bytes shown as replacement characters (UTF-8 only) are still written back as they were.
    const RouterText unread(parkingCamera1256, RouterTextCodec::utf8Only());
    EXPECT_EQ(written(unread, unread.text() + marker), parkingCamera1256 + marker.toLatin1());
    EXPECT_FALSE(written(unread, unread.text() + marker).contains("\xEF\xBF\xBD"));

    // A text read as UTF-8 is written as UTF-8.
    EXPECT_EQ(written(RouterText(QStringLiteral("دوربین")), QStringLiteral("دوربین") + marker),
              (QStringLiteral("دوربین") + marker).toUtf8());
}

TEST(RouterTextEncodings, NamesAndAliasesInAnyCase)
{
    struct Case {
        const char *name;
        std::optional<RouterTextEncoding> encoding;
    };
    const Case cases[] = {
        {"windows-1256", RouterTextEncoding::Windows1256}, {"CP1256", RouterTextEncoding::Windows1256},
        {"Windows-1252", RouterTextEncoding::Windows1252}, {"cp1251", RouterTextEncoding::Windows1251},
        {"1251", RouterTextEncoding::Windows1251},         {"UTF-8", RouterTextEncoding::Utf8Only},
        {"utf8", RouterTextEncoding::Utf8Only},            {"windows-1250", std::nullopt},
        {"latin1", std::nullopt},                          {"", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RouterTextEncodings::fromName(QString::fromLatin1(c.name)), c.encoding) << c.name;
    }
    for (const RouterTextEncoding encoding : RouterTextEncodings::all()) {
        EXPECT_EQ(RouterTextEncodings::fromName(RouterTextEncodings::name(encoding)), encoding);
    }
}

TEST(RouterOsWire, AWordCarriesBytesThatAreNotUtf8)
{
    const QByteArray bytes = hex("41cfe6ff00") + QStringLiteral("س").toUtf8();
    const QString text = routeros::wordTextOfBytes(bytes);
    EXPECT_EQ(routeros::wordBytes(text), bytes);
    EXPECT_EQ(routeros::wordBytes(QStringLiteral("=comment=") + text), "=comment=" + bytes);
    // Ordinary text, a surrogate pair included, is its UTF-8.
    const QString ordinary = QStringLiteral("a 😀 س");
    EXPECT_EQ(routeros::wordBytes(ordinary), ordinary.toUtf8());
    QByteArray sentence;
    routeros::appendWord(sentence, text);
    EXPECT_EQ(sentence, routeros::encodeLength(bytes.size()) + bytes);
}
