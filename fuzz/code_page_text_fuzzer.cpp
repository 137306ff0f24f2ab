// Router texts in any bytes, read with any code page: a text read from a reply and written back unchanged is the
// same bytes, and a text with something added at either end (what a ban marker or a rename does) reads back,
// the way the next reply would read it, as the text that was written, whenever what was added fits the code page.
#include "routeros/reply_row.h"
#include "routeros/router_text.h"
#include "routeros/routeros_wire.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace routeros;

namespace {
const QString attribute = QStringLiteral("comment");

// The text as a reply holding `bytes` gives it, the way the API client reads it.
RouterText readFromReply(const QByteArray &bytes, const std::shared_ptr<const RouterTextCodec> &codec)
{
    QByteArray stream;
    appendWord(stream, QStringLiteral("!re"));
    appendLength(stream, quint64(bytes.size() + attribute.size() + 2));
    stream.append('=').append(attribute.toUtf8()).append('=').append(bytes);
    stream.append('\0');
    SentenceDecoder decoder;
    decoder.append(stream);
    const std::optional<RawSentence> sentence = decoder.nextRaw();
    if (!sentence) {
        std::abort();
    }
    const Reply rows = replyRows({*sentence}, codec);
    return rows.isEmpty() ? RouterText(QString()) : rows.front().text(attribute);
}

void fail(const char *what, const QByteArray &bytes, const QString &expected, const QString &got)
{
    std::fprintf(stderr, "%s\nbytes:    %s\nexpected: %s\ngot:      %s\n", what, bytes.toHex(' ').constData(),
                 expected.toUtf8().toHex(' ').constData(), got.toUtf8().toHex(' ').constData());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    // The first byte chooses the code page, the second how many of the following bytes are added before and
    // after the text (as UTF-8); the rest is the word as the router holds it.
    static const QList<std::shared_ptr<const RouterTextCodec>> codecs = [] {
        QList<std::shared_ptr<const RouterTextCodec>> made;
        for (const RouterTextEncoding encoding : RouterTextEncodings::all()) {
            made.append(RouterTextCodec::create(encoding));
        }
        return made;
    }();
    const std::shared_ptr<const RouterTextCodec> &codec = codecs.at(data[0] % codecs.size());
    const auto *rest = reinterpret_cast<const char *>(data + 2);
    const qsizetype restSize = qsizetype(size - 2);
    const qsizetype beforeSize = std::min<qsizetype>(data[1] & 0x0F, restSize);
    const qsizetype afterSize = std::min<qsizetype>(data[1] >> 4, restSize - beforeSize);
    const QString before = QString::fromUtf8(rest, beforeSize);
    const QString after = QString::fromUtf8(rest + beforeSize, afterSize);
    const QByteArray bytes(rest + beforeSize + afterSize, restSize - beforeSize - afterSize);

    const RouterText read = readFromReply(bytes, codec);
    const QByteArray unchanged = wordBytes(read.writtenBack(read.text()));
    if (unchanged != bytes) {
        fail("written back unchanged, the bytes differ", bytes, QString::fromLatin1(bytes.toHex()),
             QString::fromLatin1(unchanged.toHex()));
    }

    const QString edited = before + read.text() + after;
    const bool fits = !read.keepsBytes() || !codec->usesCodePage() || codec->encode(QString(before + after)).has_value();
    if (fits) {
        const QByteArray written = wordBytes(read.writtenBack(edited));
        const QString again = readFromReply(written, codec).text();
        if (again != edited) {
            fail("an edited text reads back differently", written, edited, again);
        }
    }
    return 0;
}
