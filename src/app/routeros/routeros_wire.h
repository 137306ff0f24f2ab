#pragma once

// The RouterOS API wire format: a sentence is a sequence of length-prefixed words ended by an empty word.
// Words are UTF-8, except texts that other tools wrote in a legacy code page. Shared by the API client and the router simulator.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace routeros {

constexpr quint64 maxWordLength = 0xFFFFFFFFull;

// What this side accepts from a peer: far above anything a router sends (a 5,000-lease print is about 300 kB), far
// below what would stall the program or exhaust its memory. Beyond them the stream is refused, not buffered.
namespace limits {
constexpr quint64 wordBytes = 16ull * 1024 * 1024;      // one word
constexpr quint64 sentenceBytes = 64ull * 1024 * 1024;  // one sentence, length prefixes included
constexpr qsizetype sentenceWords = 1'000'000;          // words of one sentence
constexpr quint64 replyBytes = 64ull * 1024 * 1024;     // every sentence of one command's reply
} // namespace limits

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
    // The bytes of its words together.
    qsizetype byteSize() const { return _bytes.size(); }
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
// length prefix. Words that are not valid UTF-8 are decoded with replacement characters. Each byte is looked at
// a bounded number of times whatever the sizes of the pieces: the scan of an unfinished sentence goes on where
// the last piece ended.
class SentenceDecoder {
public:
    void append(const QByteArray &bytes);
    void append(const char *data, qsizetype size);

    // The next complete sentence, or none while it is incomplete. After a reserved length byte (above 0xF0), or
    // a word or sentence beyond the limits, the stream cannot be trusted: the decoder is broken, says why in
    // error(), yields nothing more and holds no more bytes.
    std::optional<RawSentence> nextRaw();
    // The same, decoded into words.
    std::optional<QStringList> next();
    bool isBroken() const { return _error.has_value(); }
    const std::optional<QString> &error() const { return _error; }
    qsizetype bufferedBytes() const { return _buffer.size() - _position; }
    void clear();

private:
    void _fail(QString reason);

    QByteArray _buffer;
    qsizetype _position = 0; // start of the first sentence not yet taken
    // The unfinished sentence: where its next length prefix starts and the words read so far, both counted
    // from `_position`.
    qsizetype _scan = 0;
    QList<std::pair<qsizetype, qsizetype>> _spans;
    std::optional<QString> _error;
};

} // namespace routeros

// A list of them grows by moving its memory, not its sentences one by one.
Q_DECLARE_TYPEINFO(routeros::RawSentence, Q_RELOCATABLE_TYPE);
