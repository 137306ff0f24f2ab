#pragma once

// Texts as the router holds them. RouterOS stores a comment or a host name as whatever bytes the tool that
// wrote it sent: UTF-8 from this application and recent tools, the Windows code page from the vendor's
// Windows tool on a Persian (Arabic, Cyrillic, Western) Windows. A word that is valid UTF-8 is UTF-8; any
// other word is decoded, as a whole, with the code page the user chose, and keeps its bytes, so that a text
// written back with a marker added or taken away is the same bytes apart from the marker.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

enum class RouterTextEncoding { Windows1256, Windows1252, Windows1251, Utf8Only };

namespace RouterTextEncodings {
constexpr RouterTextEncoding defaultEncoding = RouterTextEncoding::Windows1256;
// Every choice, in the order the settings screen offers them.
QList<RouterTextEncoding> all();
// "windows-1256", "windows-1252", "windows-1251", "utf-8": the stored names, and tornvale-cli's.
QString name(RouterTextEncoding encoding);
// The encoding of a name in any letter case; "cp1256", "1256", "utf8" and the like are taken as well.
std::optional<RouterTextEncoding> fromName(QStringView name);
// The Windows code page number; 0 for UTF-8 only.
int codePage(RouterTextEncoding encoding);
} // namespace RouterTextEncodings

// The platform's converter of a Windows code page: the text of `bytes` in code page `codePage` (1256, ...),
// or an empty text when it does not know the code page.
using CodePageDecoder = std::function<QString(int codePage, QByteArrayView bytes)>;
// ICU's converters, through Qt's QStringDecoder.
CodePageDecoder standardCodePageDecoder();

// Decodes words that are not UTF-8 with one code page. Immutable, shared by every reply decoded with it.
// The code pages offered are single-byte ones, so the converter is asked once for each byte value and every
// byte is one character of the text; ICU and Windows give the undefined positions of Windows-1252 and
// Windows-1251 as the C1 control of the same number, so every byte reads back as itself.
class RouterTextCodec {
public:
    // The code page's table from `decoder` (the standard one when empty). A byte the converter does not turn
    // into exactly one character reads as U+FFFD and is written back as the byte it was.
    static std::shared_ptr<const RouterTextCodec> create(RouterTextEncoding encoding,
                                                         const CodePageDecoder &decoder = {});
    // UTF-8 only: what is not UTF-8 shows as U+FFFD, one for each byte that is not part of a UTF-8 character.
    static std::shared_ptr<const RouterTextCodec> utf8Only();

    RouterTextEncoding encoding() const { return _encoding; }
    bool usesCodePage() const { return _encoding != RouterTextEncoding::Utf8Only; }

    // The text of a word that is not UTF-8, with the byte at which each UTF-16 unit starts.
    struct Decoded {
        QString text;
        QList<qsizetype> unitStarts;
    };
    Decoded decode(QByteArrayView bytes) const;
    // The code page's bytes of `text`; none when a character is not in the code page (or for UTF-8 only).
    std::optional<QByteArray> encode(QStringView text) const;

    // Whether `bytes` are valid UTF-8.
    static bool isUtf8(QByteArrayView bytes);

private:
    explicit RouterTextCodec(RouterTextEncoding encoding) : _encoding(encoding) {}

    RouterTextEncoding _encoding;
    std::array<char16_t, 256> _toUnicode{};
    QHash<char16_t, char> _fromUnicode;
};

// A text read from the router: decoded for people, and its bytes when they were not UTF-8.
class RouterText {
public:
    RouterText() = default;
    // A text the router sent as UTF-8.
    RouterText(QString text) : _text(std::move(text)) {} // NOLINT(google-explicit-constructor)
    // A text the router sent as bytes that are not UTF-8, decoded with `codec`.
    RouterText(QByteArray bytes, std::shared_ptr<const RouterTextCodec> codec);

    const QString &text() const { return _text; }
    // Decoded with a code page (false for UTF-8, and for bytes shown with replacement characters).
    bool fromCodePage() const { return _codec && _codec->usesCodePage(); }
    // Whether the router's bytes were not UTF-8.
    bool keepsBytes() const { return _codec != nullptr; }
    const QByteArray &bytes() const { return _bytes; }

    // The word text (see routeros::wordTextOfBytes) that writes `edited`, a text made from this one, back to
    // the router: the part `edited` shares with this text at its start and at its end is written as the
    // bytes it was read as; the part in between in this text's code page where it fits, else in UTF-8. A
    // text read as UTF-8 is written as UTF-8, and so is the whole text when those bytes would read as other UTF-8.
    QString writtenBack(const QString &edited) const;

    bool operator==(const RouterText &other) const { return _text == other._text && _bytes == other._bytes; }

private:
    QString _text;
    QByteArray _bytes;
    std::shared_ptr<const RouterTextCodec> _codec;
};

// The code page chosen now, shared by every channel: a change of the setting applies to the next reply.
class RouterTextDecoding {
public:
    explicit RouterTextDecoding(CodePageDecoder decoder = {});

    RouterTextEncoding encoding() const { return _codec->encoding(); }
    const std::shared_ptr<const RouterTextCodec> &codec() const { return _codec; }
    void setEncoding(RouterTextEncoding encoding);

private:
    CodePageDecoder _decoder;
    std::shared_ptr<const RouterTextCodec> _codec;
};
