#include "routeros/routeros_wire.h"

#include "routeros/routeros_errors.h"

#include <stdexcept>

namespace routeros {

void appendLength(QByteArray &out, quint64 length)
{
    auto put = [&out](quint64 value, int bytes) {
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
            out.append(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    if (length < 0x80) {
        put(length, 1);
    } else if (length < 0x4000) {
        put(length + 0x8000, 2);
    } else if (length < 0x200000) {
        put(length + 0xC00000, 3);
    } else if (length < 0x10000000) {
        put(length + 0xE0000000, 4);
    } else if (length <= maxWordLength) {
        out.append(static_cast<char>(0xF0));
        put(length, 4);
    } else {
        throw WordTooLongError(length);
    }
}

QByteArray encodeLength(quint64 length)
{
    QByteArray out;
    appendLength(out, length);
    return out;
}

namespace {
constexpr char16_t firstEscapedByte = 0xDC80;
constexpr char16_t lastEscapedByte = 0xDCFF;

bool isEscapedByte(const QString &word, qsizetype index)
{
    const char16_t unit = word.at(index).unicode();
    return unit >= firstEscapedByte && unit <= lastEscapedByte &&
        (index == 0 || !word.at(index - 1).isHighSurrogate());
}
} // namespace

QString wordTextOfBytes(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto value = static_cast<uchar>(byte);
        text.append(QChar(char16_t(value < 0x80 ? value : 0xDC00 + value)));
    }
    return text;
}

QByteArray wordBytes(const QString &word)
{
    qsizetype escaped = 0;
    while (escaped < word.size() && !isEscapedByte(word, escaped)) {
        ++escaped;
    }
    if (escaped == word.size()) {
        return word.toUtf8();
    }
    QByteArray bytes = QStringView(word).first(escaped).toUtf8();
    qsizetype runStart = escaped;
    for (qsizetype i = escaped; i < word.size(); ++i) {
        if (isEscapedByte(word, i)) {
            bytes.append(QStringView(word).sliced(runStart, i - runStart).toUtf8());
            bytes.append(static_cast<char>(word.at(i).unicode() - 0xDC00));
            runStart = i + 1;
        }
    }
    bytes.append(QStringView(word).sliced(runStart).toUtf8());
    return bytes;
}

void appendWord(QByteArray &out, const QString &word)
{
    const QByteArray bytes = wordBytes(word);
    appendLength(out, static_cast<quint64>(bytes.size()));
    out.append(bytes);
}

QByteArray encodeSentence(const QStringList &words)
{
    QByteArray out;
    for (const QString &word : words) {
        appendWord(out, word);
    }
    out.append('\0');
    return out;
}

void SentenceDecoder::append(const QByteArray &bytes)
{
    append(bytes.constData(), bytes.size());
}

void SentenceDecoder::append(const char *data, qsizetype size)
{
    if (_broken) {
        return;
    }
    // Drop what was already taken before growing, so the buffer holds at most one partial sentence more.
    if (_position > 0 && _position >= _buffer.size() / 2) {
        _buffer.remove(0, _position);
        _position = 0;
    }
    _buffer.append(data, size);
}

void SentenceDecoder::clear()
{
    _buffer.clear();
    _position = 0;
    _broken = false;
}

std::optional<DecodedLength> decodeLength(const unsigned char *bytes, qsizetype available)
{
    if (available < 1) {
        return std::nullopt;
    }
    const unsigned char first = bytes[0];
    int prefix = 0;
    quint64 offset = 0;
    if (first < 0x80) {
        return DecodedLength{first, 1};
    } else if (first < 0xC0) {
        prefix = 2;
        offset = 0x8000;
    } else if (first < 0xE0) {
        prefix = 3;
        offset = 0xC00000;
    } else if (first < 0xF0) {
        prefix = 4;
        offset = 0xE0000000;
    } else if (first == 0xF0) {
        prefix = 5;
    } else {
        throw std::invalid_argument("reserved RouterOS length byte");
    }
    if (available < prefix) {
        return std::nullopt;
    }
    quint64 value = 0;
    for (int i = (prefix == 5 ? 1 : 0); i < prefix; ++i) {
        value = (value << 8) | bytes[i];
    }
    return DecodedLength{value - offset, prefix};
}

RawSentence RawSentence::fromWords(const QStringList &words)
{
    RawSentence sentence;
    for (const QString &word : words) {
        const QByteArray bytes = wordBytes(word);
        sentence._spans.append({sentence._bytes.size(), bytes.size()});
        sentence._bytes.append(bytes);
    }
    return sentence;
}

QString RawSentence::text(qsizetype index) const
{
    const QByteArrayView bytes = word(index);
    return QString::fromUtf8(bytes.data(), bytes.size());
}

QStringList RawSentence::words() const
{
    QStringList result;
    result.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) {
        result.append(text(i));
    }
    return result;
}

bool RawSentence::contains(QByteArrayView word) const
{
    for (qsizetype i = 0; i < size(); ++i) {
        if (this->word(i) == word) {
            return true;
        }
    }
    return false;
}

std::optional<RawSentence> SentenceDecoder::nextRaw()
{
    if (_broken) {
        return std::nullopt;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(_buffer.constData());
    const qsizetype end = _buffer.size();
    qsizetype at = _position;
    QList<std::pair<qsizetype, qsizetype>> spans; // offsets into the buffer, rebased below
    while (true) {
        std::optional<DecodedLength> length;
        try {
            length = decodeLength(bytes + at, end - at);
        } catch (const std::invalid_argument &) {
            // The stream cannot be resynchronised after a reserved length byte.
            _broken = true;
            return std::nullopt;
        }
        if (!length || static_cast<quint64>(end - at - length->prefixSize) < length->length) {
            return std::nullopt;
        }
        at += length->prefixSize;
        if (length->length == 0) {
            break;
        }
        const auto size = static_cast<qsizetype>(length->length);
        spans.append({at, size});
        at += size;
    }
    // Copy the words back to back into the sentence's own bytes.
    RawSentence sentence;
    qsizetype total = 0;
    for (const auto &span : spans) {
        total += span.second;
    }
    sentence._bytes.reserve(total);
    sentence._spans.reserve(spans.size());
    for (const auto &[offset, size] : spans) {
        sentence._spans.append({sentence._bytes.size(), size});
        sentence._bytes.append(_buffer.constData() + offset, size);
    }
    _position = at;
    return sentence;
}

std::optional<QStringList> SentenceDecoder::next()
{
    auto raw = nextRaw();
    if (!raw) {
        return std::nullopt;
    }
    return raw->words();
}

} // namespace routeros
