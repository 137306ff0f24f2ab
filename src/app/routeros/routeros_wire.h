#pragma once

// The RouterOS API wire format: a sentence is a sequence of length-prefixed words ended by an empty word.
// Words are UTF-8, except texts that other tools wrote in a legacy code page. Shared by the API client and the router simulator.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace routeros {

constexpr quint64 maxWordLength = 0xFFFFFFFFull;

// The length prefix of a word of `length` bytes. Throws WordTooLongError above 4294967295 bytes.
QByteArray encodeLength(quint64 length);
// The same, appended to `out` in place (no buffer of its own, for large replies).
void appendLength(QByteArray &out, quint64 length);
// Reads a length prefix from the front of `bytes`: the length and the prefix size, or none while the prefix
// is incomplete. Throws std::invalid_argument for a reserved first byte (above 0xF0).
struct DecodedLength {
    quint64 length;
    int prefixSize;
};
std::optional<DecodedLength> decodeLength(const unsigned char *bytes, qsizetype available);

// A word's text may carry bytes that are not UTF-8 (a comment read in a code page and written back): each
// byte from 0x80 up is the unpaired surrogate U+DC80..U+DCFF, which no decoded text holds (the escape
// Python calls "surrogateescape"). The text that carries `bytes` so, and the bytes a word's text stands for:
// its UTF-8, with every such surrogate as its byte.
QString wordTextOfBytes(QByteArrayView bytes);
QByteArray wordBytes(const QString &word);

// Appends one word (its bytes as wordBytes() gives them, with their length prefix).
void appendWord(QByteArray &out, const QString &word);
// A whole sentence: its words and the closing empty word.
QByteArray encodeSentence(const QStringList &words);

// One received sentence as raw bytes: its words back to back, with the span of each. Reply rows are built
// from it without decoding whole words first.
class RawSentence {
public:
    static RawSentence fromWords(const QStringList &words);

    qsizetype size() const { return _spans.size(); }
    QByteArrayView word(qsizetype index) const
    {
        const auto &[at, length] = _spans.at(index);
        return QByteArrayView(_bytes.constData() + at, length);
    }
    // A word decoded from UTF-8; invalid bytes (a comment written by another tool in a legacy code page, say)
    // become U+FFFD.
    QString text(qsizetype index) const;
    QStringList words() const;
    bool contains(QByteArrayView word) const;

private:
    friend class SentenceDecoder;
    QByteArray _bytes;
    QList<std::pair<qsizetype, qsizetype>> _spans;
};

// Takes complete sentences from a stream of bytes that may arrive in pieces split anywhere, even inside a
// length prefix. Words that are not valid UTF-8 are decoded with replacement characters.
class SentenceDecoder {
public:
    void append(const QByteArray &bytes);
    void append(const char *data, qsizetype size);

    // The next complete sentence, or none while it is incomplete. After a reserved length byte (above 0xF0)
    // the stream cannot be resynchronised: the decoder is broken and yields nothing more.
    std::optional<RawSentence> nextRaw();
    // The same, decoded into words.
    std::optional<QStringList> next();
    bool isBroken() const { return _broken; }
    qsizetype bufferedBytes() const { return _buffer.size() - _position; }
    void clear();

private:
    QByteArray _buffer;
    qsizetype _position = 0; // start of the first sentence not yet taken
    bool _broken = false;
};

} // namespace routeros
