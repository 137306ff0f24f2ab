/*
 * Checks the RouterOS wire layer and the reply handling built on it: length prefixes at the edges
 * of each size range, word lengths counted in UTF-8 bytes, and a SentenceDecoder fed a stream
 * split at every byte. It also covers invalid and reserved bytes, the limits a peer's stream must
 * keep, the rules that turn sentences into rows, and the client's command summaries and error
 * classes. The decoder is fed with append() and drained with next() or nextRaw() until it returns
 * nullopt. Once broken, it returns nothing more, whatever is appended.
 */
#include "qt_printers.h"
#include "routeros/routeros_api_client.h"
#include "routeros/routeros_errors.h"
#include "routeros/routeros_wire.h"
#include "services/mikrotik/routeros_client_v2.h"
#include "test_peers.h"

#include <gtest/gtest.h>

using namespace routeros;

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Reads a length prefix from the start of raw bytes: nullopt means the bytes end before the prefix
// does, while a reserved first byte throws.
std::optional<DecodedLength> decode(const QByteArray &bytes)
{
    return decodeLength(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
}
} // namespace

TEST(RouterOsWire, LengthPrefixesAtBothEdgesOfEveryRange)
{
    struct Case {
        quint64 length;
        const char *encoded;
    };
    // Each size is paired with its prefix, with the top bits of the first byte marking the
    // prefix's size. For example, 300 is 0x12C, and its two-byte form sets the top bit, giving
    // 0x812C. 17000 is 0x4268, and the three-byte marker 0xC0 gives c04268. Values from 0x10000000
    // up take the 0xF0 byte followed by four bytes.
    const Case cases[] = {
        {0x00, "00"},
        {0x7F, "7f"},
        {0x80, "8080"},
        {300, "812c"},
        {0x3FFF, "bfff"},
        {0x4000, "c04000"},
        {17000, "c04268"},
        {0x1FFFFF, "dfffff"},
        {0x200000, "e0200000"},
        {0xFFFFFFF, "efffffff"},
        {0x10000000, "f010000000"},
        {0xFFFFFFFF, "f0ffffffff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(encodeLength(c.length).toHex(), QByteArray(c.encoded));
        const auto decoded = decode(hex(c.encoded));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->length, c.length);
        // The expected prefix size is half the number of hex digits, so "812c" gives 2.
        EXPECT_EQ(decoded->prefixSize, qstrlen(c.encoded) / 2);
        // Every shorter piece of the prefix is incomplete, not a wrong length.
        for (int cut = 0; cut < decoded->prefixSize; ++cut) {
            EXPECT_FALSE(decode(hex(c.encoded).left(cut)).has_value());
        }
    }
    // A length past 32 bits has no prefix form, and 0xF1 and 0xF8 as first bytes are refused
    // rather than read as an unfinished prefix.
    EXPECT_THROW(encodeLength(0x100000000ull), WordTooLongError);
    EXPECT_THROW(decode(hex("f1")), std::invalid_argument);
    EXPECT_THROW(decode(hex("f8")), std::invalid_argument);
    // The text must not speak of a socket, so that this error is not classed as a network failure
    // in the last test.
    EXPECT_FALSE(WordTooLongError(0x100000000ull).text().contains(QStringLiteral("socket")));
}

TEST(RouterOsWire, WordsAreCountedInUtf8Bytes)
{
    QByteArray out;
    appendWord(out, QString(127, QLatin1Char('a')));
    EXPECT_EQ(out.left(1).toHex(), QByteArray("7f"));
    out.clear();
    appendWord(out, QString(128, QLatin1Char('a')));
    EXPECT_EQ(out.left(2).toHex(), QByteArray("8080"));
    out.clear();
    // The prefix is 0x11 because the word is 9 ASCII bytes plus 4 letters of 2 bytes each, 17
    // bytes in all, not its 13 UTF-16 units.
    appendWord(out, QStringLiteral("=comment=سلام")); // 9 ASCII bytes + 4 letters of 2 bytes each
    EXPECT_EQ(out.left(1).toHex(), QByteArray("11"));
    EXPECT_EQ(out.size(), 1 + 17);
}

TEST(RouterOsWire, SentencesSurviveEverySplitOfTheStream)
{
    const QList<QStringList> sentences = {
        {QStringLiteral("!re"), QStringLiteral("=name=دستگاه"), QString(200, QLatin1Char('x'))},
        {QStringLiteral("!re"), QStringLiteral("=name=b")},
        {QStringLiteral("!done"), QStringLiteral("=ret=*1")},
    };
    QByteArray stream;
    for (const auto &sentence : sentences) {
        stream += encodeSentence(sentence);
    }
    // Cuts run from 0 to the full size, both ends included, so the decoder must keep unfinished
    // prefixes and words across appends and still give the same three sentences.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        SentenceDecoder decoder;
        QList<QStringList> seen;
        decoder.append(stream.left(cut));
        while (auto sentence = decoder.next()) {
            seen.append(*sentence);
        }
        decoder.append(stream.mid(cut));
        while (auto sentence = decoder.next()) {
            seen.append(*sentence);
        }
        ASSERT_EQ(seen, sentences) << "split at byte " << cut;
        // Once the last sentence is taken, no byte of the stream is left behind.
        EXPECT_EQ(decoder.bufferedBytes(), 0);
    }
}

TEST(RouterOsWire, InvalidUtf8IsReplacedAndReservedBytesBreakTheStream)
{
    SentenceDecoder decoder;
    QByteArray legacy = "=comment=";
    legacy += hex("e1c7e4e5"); // Windows-1256 bytes, not UTF-8
    QByteArray stream = encodeLength(static_cast<quint64>(legacy.size())) + legacy;
    // The word was written by hand with no terminator, so this zero-length word ends the first
    // sentence.
    stream += '\0';
    stream += encodeSentence({QStringLiteral("!done")});
    decoder.append(stream);
    const auto first = decoder.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->first().startsWith(QStringLiteral("=comment=")));
    // Through next(), bytes that are not UTF-8 show as U+FFFD while the ASCII prefix stays
    // readable.
    EXPECT_TRUE(first->first().contains(QChar(0xFFFD)));
    EXPECT_EQ(decoder.next(), QStringList{QStringLiteral("!done")});

    // 0xF8 is a reserved first byte of a prefix, so the well-formed sentence after it is never
    // reached.
    decoder.append(hex("f8") + encodeSentence({QStringLiteral("!done")}));
    EXPECT_EQ(decoder.next(), std::nullopt);
    EXPECT_TRUE(decoder.isBroken());
    EXPECT_EQ(decoder.error(), QStringLiteral("malformed reply: reserved length byte 0xF8"));
    // A broken decoder stays broken: a well-formed sentence appended later is ignored.
    decoder.append(encodeSentence({QStringLiteral("!done")}));
    EXPECT_EQ(decoder.next(), std::nullopt);
}

// A peer's stream beyond the limits is refused as soon as the length that breaks them is read, before the bytes
// it announces are buffered; up to the limits it decodes.
TEST(RouterOsWire, WordsAndSentencesBeyondTheLimitsBreakTheStream)
{
    // Builds one word: its prefix followed by that many 'x' bytes.
    const auto word = [](quint64 bytes) {
        QByteArray out = encodeLength(bytes);
        out.append(QByteArray(qsizetype(bytes), 'x'));
        return out;
    };
    // Builds words of one byte each, each a 0x01 prefix and an 'x'.
    const auto words = [](qsizetype count) {
        QByteArray out;
        for (qsizetype i = 0; i < count; ++i) {
            out.append("\x01x", 2);
        }
        return out;
    };
    struct Case {
        const char *name;
        QByteArray stream; // one "!re" sentence, unterminated
        std::optional<QString> error;
    };
    // Every stream follows a "!re" word, which counts toward the sentence. So sentenceWords - 1
    // more words make the allowed total, and one more is refused. The fourth word of the byte case
    // is only announced, never sent, so it is refused on its length alone. Going by the error
    // texts, the sentence limit of 67108864 is four times the word limit of 16777216.
    const Case cases[] = {
        {"a word at the limit", word(limits::wordBytes), std::nullopt},
        {"a word announced over the limit", encodeLength(limits::wordBytes + 1),
         QStringLiteral("reply too large: a word of 16777217 bytes (at most 16777216)")},
        {"a word announced as 4 GiB", encodeLength(maxWordLength),
         QStringLiteral("reply too large: a word of 4294967295 bytes (at most 16777216)")},
        {"a sentence over its bytes", word(limits::wordBytes) + word(limits::wordBytes) + word(limits::wordBytes) +
                                          encodeLength(limits::wordBytes),
         QStringLiteral("reply too large: a sentence over 67108864 bytes")},
        {"a sentence of as many words as allowed", words(limits::sentenceWords - 1), std::nullopt},
        {"a sentence of a word too many", words(limits::sentenceWords),
         QStringLiteral("reply too large: a sentence of more than 1000000 words")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SentenceDecoder decoder;
        decoder.append(encodeLength(3) + "!re" + c.stream);
        EXPECT_EQ(decoder.nextRaw(), std::nullopt);
        EXPECT_EQ(decoder.error(), c.error);
        // On refusal nothing is kept, and even a terminator gives no sentence. Otherwise that
        // terminator completes the sentence.
        if (c.error) {
            EXPECT_EQ(decoder.bufferedBytes(), 0); // nothing kept
            decoder.append(QByteArray(1, '\0'));
            EXPECT_EQ(decoder.nextRaw(), std::nullopt);
        } else {
            decoder.append(QByteArray(1, '\0'));
            const auto sentence = decoder.nextRaw();
            ASSERT_TRUE(sentence.has_value());
            EXPECT_EQ(sentence->word(0), "!re");
        }
    }
}

// In these rows, only words of the form =name=value are attributes. ".tag=7", "=novalue" and
// "plain" are dropped, and a sentence left with no attributes gives no row. A repeated name keeps
// its last value, "=comment=" gives an empty value, and a value may itself hold '='. The
// attributes of "!done" make a row of their own, while a bare "!done" gives none.
TEST(RouterOsReplyRows, FollowTheAttributeRules)
{
    const Reply rows = replyRows({
        {QStringLiteral("!re"), QStringLiteral("=name=a"), QStringLiteral("=comment=a=b"), QStringLiteral(".tag=7")},
        {QStringLiteral("!re"), QStringLiteral("=name=b"), QStringLiteral("=name=c"), QStringLiteral("=comment=")},
        {QStringLiteral("!re"), QStringLiteral("=novalue"), QStringLiteral("plain")},
        {QStringLiteral("!done"), QStringLiteral("=ret=*1")},
    });
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (ReplyRow{{QStringLiteral("name"), QStringLiteral("a")},
                                 {QStringLiteral("comment"), QStringLiteral("a=b")}}));
    EXPECT_EQ(rows[1],
              (ReplyRow{{QStringLiteral("name"), QStringLiteral("c")}, {QStringLiteral("comment"), QString()}}));
    EXPECT_EQ(rows[2], (ReplyRow{{QStringLiteral("ret"), QStringLiteral("*1")}}));
    EXPECT_TRUE(replyRows({{QStringLiteral("!done")}}).isEmpty());
}

TEST(RouterOsChannelRules, SummaryHidesCommentsAndScripts)
{
    // Comment and source values are replaced by <hidden>, while the command and its .id stay
    // readable.
    EXPECT_EQ(RouterOSClientV2TestPeer::commandSummary(
                  {QStringLiteral("/ip/firewall/raw/set"), QStringLiteral("=.id=*5"), QStringLiteral("=comment=x")}),
              QStringLiteral("/ip/firewall/raw/set =.id=*5 =comment=<hidden>"));
    EXPECT_EQ(RouterOSClientV2TestPeer::commandSummary(
                  {QStringLiteral("/system/script/add"), QStringLiteral("=source=:put \"key\"")}),
              QStringLiteral("/system/script/add =source=<hidden>"));
    EXPECT_TRUE(RouterOSClientV2TestPeer::isQueueCommand({QStringLiteral("/queue/simple/print")}));
    // Only the first word decides: "/queue/" in a later word does not make a queue command, and an
    // empty command is none.
    EXPECT_FALSE(
        RouterOSClientV2TestPeer::isQueueCommand({QStringLiteral("/ip/arp/print"), QStringLiteral("/queue/")}));
    EXPECT_FALSE(RouterOSClientV2TestPeer::isQueueCommand({}));
}

TEST(RouterOsChannelRules, NetworkErrorsAreToldFromRefusals)
{
    struct Case {
        std::exception_ptr error;
        bool network;
    };
    // Socket, IO and state errors count as network failures, and so do AppErrors whose text reads
    // as a dropped connection. Traps are refusals even when their text mentions a socket, as are
    // over-long words and other AppErrors.
    const Case cases[] = {
        {std::make_exception_ptr(SocketError(QStringLiteral("x"))), true},
        {std::make_exception_ptr(IoError(QStringLiteral("handshake"))), true},
        {std::make_exception_ptr(StateError(QStringLiteral("Socket is not open."))), true},
        {std::make_exception_ptr(AppError(QStringLiteral("Connection reset by peer"))), true},
        {std::make_exception_ptr(AppError(QStringLiteral("Broken pipe"))), true},
        {std::make_exception_ptr(AppError(QStringLiteral("The remote host closed the link"))), true},
        {std::make_exception_ptr(TrapError(QStringLiteral("socket closed by script"))), false},
        {std::make_exception_ptr(TrapError(QString())), false},
        {std::make_exception_ptr(WordTooLongError(0x100000000ull)), false},
        {std::make_exception_ptr(AppError(QStringLiteral("no such item"))), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(errorText(c.error).toStdString());
        EXPECT_EQ(RouterOSClientV2TestPeer::isSocketError(c.error), c.network);
    }
}
