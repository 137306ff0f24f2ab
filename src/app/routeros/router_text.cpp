#include "routeros/router_text.h"

#include "routeros/routeros_wire.h"

#include <QStringDecoder>

namespace RouterTextEncodings {

QList<RouterTextEncoding> all()
{
    return {RouterTextEncoding::Windows1256, RouterTextEncoding::Windows1252, RouterTextEncoding::Windows1251,
            RouterTextEncoding::Utf8Only};
}

QString name(RouterTextEncoding encoding)
{
    switch (encoding) {
    case RouterTextEncoding::Windows1256:
        return QStringLiteral("windows-1256");
    case RouterTextEncoding::Windows1252:
        return QStringLiteral("windows-1252");
    case RouterTextEncoding::Windows1251:
        return QStringLiteral("windows-1251");
    case RouterTextEncoding::Utf8Only:
        break;
    }
    return QStringLiteral("utf-8");
}

std::optional<RouterTextEncoding> fromName(QStringView name)
{
    QString folded = name.trimmed().toString().toLower();
    folded.remove(QLatin1Char('-')).remove(QLatin1Char('_')).remove(QLatin1Char(' '));
    if (folded == QLatin1String("utf8") || folded == QLatin1String("utf8only")) {
        return RouterTextEncoding::Utf8Only;
    }
    for (const QLatin1String prefix : {QLatin1String("windows"), QLatin1String("cp"), QLatin1String("")}) {
        if (!folded.startsWith(prefix)) {
            continue;
        }
        const QStringView number = QStringView(folded).sliced(prefix.size());
        for (const RouterTextEncoding encoding : all()) {
            if (codePage(encoding) != 0 && number == QString::number(codePage(encoding))) {
                return encoding;
            }
        }
    }
    return std::nullopt;
}

int codePage(RouterTextEncoding encoding)
{
    switch (encoding) {
    case RouterTextEncoding::Windows1256:
        return 1256;
    case RouterTextEncoding::Windows1252:
        return 1252;
    case RouterTextEncoding::Windows1251:
        return 1251;
    case RouterTextEncoding::Utf8Only:
        break;
    }
    return 0;
}

} // namespace RouterTextEncodings

CodePageDecoder standardCodePageDecoder()
{
    return [](int codePage, QByteArrayView bytes) {
        const QByteArray name = "windows-" + QByteArray::number(codePage);
        QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
        return decoder.isValid() ? QString(decoder(bytes)) : QString();
    };
}

std::shared_ptr<const RouterTextCodec> RouterTextCodec::create(RouterTextEncoding encoding,
                                                               const CodePageDecoder &decoder)
{
    if (encoding == RouterTextEncoding::Utf8Only) {
        return utf8Only();
    }
    const CodePageDecoder &convert = decoder ? decoder : standardCodePageDecoder();
    const int codePage = RouterTextEncodings::codePage(encoding);
    auto codec = std::shared_ptr<RouterTextCodec>(new RouterTextCodec(encoding));
    for (int byte = 0; byte < 256; ++byte) {
        const char value = static_cast<char>(byte);
        const QString text = convert(codePage, QByteArrayView(&value, 1));
        const bool one = text.size() == 1 && !text.front().isSurrogate() && text.front() != QChar::ReplacementCharacter;
        codec->_toUnicode[byte] = one ? text.front().unicode() : char16_t(QChar::ReplacementCharacter);
        if (one && !codec->_fromUnicode.contains(text.front().unicode())) {
            codec->_fromUnicode.insert(text.front().unicode(), value);
        }
    }
    return codec;
}

std::shared_ptr<const RouterTextCodec> RouterTextCodec::utf8Only()
{
    static const std::shared_ptr<const RouterTextCodec> codec(new RouterTextCodec(RouterTextEncoding::Utf8Only));
    return codec;
}

bool RouterTextCodec::isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder(bytes);
    return !decoder.hasError();
}

RouterTextCodec::Decoded RouterTextCodec::decode(QByteArrayView bytes) const
{
    Decoded decoded;
    decoded.text.reserve(bytes.size());
    decoded.unitStarts.reserve(bytes.size());
    if (usesCodePage()) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            decoded.text.append(QChar(_toUnicode[static_cast<uchar>(bytes[i])]));
            decoded.unitStarts.append(i);
        }
        return decoded;
    }
    // Each UTF-8 character whole; every other byte one replacement character.
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<uchar>(bytes[i]);
        const qsizetype length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length > 0 && i + length <= bytes.size() && isUtf8(bytes.sliced(i, length))) {
            const QString character = QString::fromUtf8(bytes.sliced(i, length));
            for (const QChar unit : character) {
                decoded.text.append(unit);
                decoded.unitStarts.append(i);
            }
            i += length;
            continue;
        }
        decoded.text.append(QChar::ReplacementCharacter);
        decoded.unitStarts.append(i);
        ++i;
    }
    return decoded;
}

std::optional<QByteArray> RouterTextCodec::encode(QStringView text) const
{
    if (!usesCodePage()) {
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar unit : text) {
        const auto found = _fromUnicode.constFind(unit.unicode());
        if (found == _fromUnicode.constEnd()) {
            return std::nullopt;
        }
        bytes.append(found.value());
    }
    return bytes;
}

RouterText::RouterText(QByteArray bytes, std::shared_ptr<const RouterTextCodec> codec)
    : _bytes(std::move(bytes))
    , _codec(codec ? std::move(codec) : RouterTextCodec::utf8Only())
{
    _text = _codec->decode(_bytes).text;
}

QString RouterText::writtenBack(const QString &edited) const
{
    if (!_codec) {
        return edited;
    }
    const RouterTextCodec::Decoded read = _codec->decode(_bytes);
    const qsizetype shorter = std::min(read.text.size(), edited.size());
    qsizetype prefix = 0;
    while (prefix < shorter && read.text.at(prefix) == edited.at(prefix)) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           read.text.at(read.text.size() - 1 - suffix) == edited.at(edited.size() - 1 - suffix)) {
        ++suffix;
    }
    // Never between the two units of one character.
    while (prefix > 0 && prefix < read.text.size() && read.text.at(prefix).isLowSurrogate()) {
        --prefix;
    }
    while (suffix > 0 && read.text.at(read.text.size() - suffix).isLowSurrogate()) {
        --suffix;
    }
    const auto byteAt = [&read, this](qsizetype unit) {
        return unit < read.unitStarts.size() ? read.unitStarts.at(unit) : _bytes.size();
    };
    const QStringView middle = QStringView(edited).sliced(prefix, edited.size() - prefix - suffix);
    QByteArray bytes = _bytes.first(byteAt(prefix));
    bytes.append(_codec->encode(middle).value_or(middle.toUtf8()));
    bytes.append(_bytes.sliced(byteAt(read.text.size() - suffix)));
    // Code-page bytes can happen to form valid UTF-8 ("تپ" in Windows-1256 is the UTF-8 of "ʁ"), and the next
    // reply would read them as that: such a text is written in UTF-8 as a whole.
    if (RouterTextCodec::isUtf8(bytes) && QString::fromUtf8(bytes) != edited) {
        return edited;
    }
    return routeros::wordTextOfBytes(bytes);
}

RouterTextDecoding::RouterTextDecoding(CodePageDecoder decoder)
    : _decoder(std::move(decoder))
    , _codec(RouterTextCodec::create(RouterTextEncodings::defaultEncoding, _decoder))
{
}

void RouterTextDecoding::setEncoding(RouterTextEncoding encoding)
{
    if (encoding != _codec->encoding()) {
        _codec = RouterTextCodec::create(encoding, _decoder);
    }
}
