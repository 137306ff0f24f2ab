// The reply decoder against any bytes, fed in pieces of any size: it never crashes, keeps within its limits, and
// what it decodes is what was sent: re-encoded, the sentences give back the bytes they came from (for the
// shortest length prefixes, which every router sends; a longer prefix decodes to the same words).
#include "routeros/routeros_wire.h"

#include <cstdint>
#include <cstdlib>

using namespace routeros;

namespace {
void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The bytes `sentence` came from, with the shortest prefixes.
QByteArray encoded(const RawSentence &sentence)
{
    QByteArray out;
    for (qsizetype i = 0; i < sentence.size(); ++i) {
        appendLength(out, quint64(sentence.word(i).size()));
        out.append(sentence.word(i).data(), sentence.word(i).size());
    }
    out.append('\0');
    return out;
}

// Whether every length prefix of the sentence that starts `bytes` is the shortest for its length.
bool shortestPrefixes(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const std::optional<DecodedLength> length = decodeLength(data + at, bytes.size() - at);
        if (!length || length->prefixSize != encodeLength(length->length).size()) {
            return false;
        }
        at += length->prefixSize + qsizetype(length->length);
        if (length->length == 0) {
            break;
        }
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const qsizetype piece = 1 + data[0] % 64; // the first byte chooses how the stream is cut
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    SentenceDecoder decoder;
    qsizetype appended = 0;
    qsizetype sentenceStart = 0;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        const qsizetype size = std::min(piece, stream.size() - at);
        decoder.append(stream.constData() + at, size);
        appended += size;
        while (auto sentence = decoder.nextRaw()) {
            check(sentence->size() <= limits::sentenceWords);
            // The bytes it was decoded from, and the same words re-encoded.
            const qsizetype sentenceEnd = appended - decoder.bufferedBytes();
            const QByteArray original = stream.mid(sentenceStart, sentenceEnd - sentenceStart);
            sentenceStart = sentenceEnd;
            const QByteArray again = encoded(*sentence);
            check(shortestPrefixes(original) ? again == original : again.size() < original.size());
            // Decoding the re-encoded bytes gives the same words.
            SentenceDecoder second;
            second.append(again);
            const auto same = second.nextRaw();
            check(same.has_value() && same->words() == sentence->words());
        }
        if (decoder.isBroken()) {
            check(decoder.bufferedBytes() == 0);
            break;
        }
    }
    return 0;
}
