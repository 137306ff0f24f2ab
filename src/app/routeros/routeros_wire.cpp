#include "routeros/routeros_wire.h"

#include "routeros/routeros_errors.h"

#include <algorithm>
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
    if (_error) {
        return;
    }
    // Drop what was already taken before growing, so the buffer holds at most one partial sentence more.
    if (_position > 0 && _position >= _buffer.size() / 2) {
        _buffer.remove(0, _position);
        _position = 0;
    }
    // Grown by doubling: Qt's own growth of an append is not geometric here, and many small pieces would
    // cost a copy of the unfinished sentence each.
    if (_buffer.size() + size > _buffer.capacity()) {
        _buffer.reserve(std::max(_buffer.size() + size, 2 * _buffer.capacity()));
    }
    _buffer.append(data, size);
}

void SentenceDecoder::clear()
{
    _buffer.clear();
    _position = 0;
    _scan = 0;
    _spans.clear();
    _error.reset();
}

void SentenceDecoder::_fail(QString reason)
{
    _error = std::move(reason);
    _buffer.clear();
    _position = 0;
    _scan = 0;
    _spans.clear();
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
    if (_error) {
        return std::nullopt;
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(_buffer.constData()) + _position;
    const qsizetype end = _buffer.size() - _position;
    while (true) {
        std::optional<DecodedLength> length;
        try {
            length = decodeLength(bytes + _scan, end - _scan);
        } catch (const std::invalid_argument &) {
            _fail(QStringLiteral("malformed reply: reserved length byte 0x") +
                  QString::number(bytes[_scan], 16).toUpper());
            return std::nullopt;
        }
        if (!length) {
            return std::nullopt;
        }
        // Judged as soon as the length is known, before any of the word is buffered.
        if (length->length > limits::wordBytes) {
            _fail(QStringLiteral("reply too large: a word of %1 bytes (at most %2)")
                      .arg(length->length)
                      .arg(limits::wordBytes));
            return std::nullopt;
        }
        if (quint64(_scan) + quint64(length->prefixSize) + length->length > limits::sentenceBytes) {
            _fail(QStringLiteral("reply too large: a sentence over %1 bytes").arg(limits::sentenceBytes));
            return std::nullopt;
        }
        if (quint64(end - _scan - length->prefixSize) < length->length) {
            return std::nullopt; // the word's bytes are still to come; its prefix is read again then
        }
        _scan += length->prefixSize;
        if (length->length == 0) {
            break;
        }
        if (_spans.size() >= limits::sentenceWords) {
            _fail(QStringLiteral("reply too large: a sentence of more than %1 words").arg(limits::sentenceWords));
            return std::nullopt;
        }
        const auto size = static_cast<qsizetype>(length->length);
        _spans.append({_scan, size});
        _scan += size;
    }
    // Copy the words back to back into the sentence's own bytes.
    RawSentence sentence;
    qsizetype total = 0;
    for (const auto &span : _spans) {
        total += span.second;
    }
    sentence._bytes.reserve(total);
    sentence._spans.reserve(_spans.size());
    for (const auto &[offset, size] : _spans) {
        sentence._spans.append({sentence._bytes.size(), size});
        sentence._bytes.append(reinterpret_cast<const char *>(bytes) + offset, size);
    }
    _position += _scan;
    _scan = 0;
    _spans.clear();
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
