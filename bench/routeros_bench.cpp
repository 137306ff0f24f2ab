// The RouterOS API path: decoding replies, one-row round trips against the simulator in another process, and
// the simulator serving a large print.
#include "bench_support.h"
#include "routeros/routeros_api_client.h"
#include "routeros/routeros_wire.h"
#include "services/mikrotik/routeros_client_v2.h"

#include <benchmark/benchmark.h>

namespace {
// A print reply of `rows` DHCP leases as a RouterOS 7 router sends them (about 200 bytes a row).
QByteArray leaseReply(int rows)
{
    QByteArray stream;
    for (int i = 0; i < rows; ++i) {
        const QString n = QString::number(i);
        const QString mac = QStringLiteral("3C:6A:A7:%1:%2:%3")
                                .arg(i / 65536 % 256, 2, 16, QLatin1Char('0'))
                                .arg(i / 256 % 256, 2, 16, QLatin1Char('0'))
                                .arg(i % 256, 2, 16, QLatin1Char('0'))
                                .toUpper();
        const QString address = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        stream += routeros::encodeSentence({
            QStringLiteral("!re"),
            QStringLiteral("=.id=*") + QString::number(i + 1, 16).toUpper(),
            QStringLiteral("=address=") + address,
            QStringLiteral("=mac-address=") + mac,
            QStringLiteral("=client-id=1:") + mac.toLower(),
            QStringLiteral("=server=defconf"),
            QStringLiteral("=status=bound"),
            QStringLiteral("=expires-after=8m") + QString::number(i % 60) + QStringLiteral("s"),
            QStringLiteral("=last-seen=1m") + QString::number(i % 60) + QStringLiteral("s"),
            QStringLiteral("=active-address=") + address,
            QStringLiteral("=host-name=DESKTOP-") + n,
            QStringLiteral("=comment=") + (i % 3 == 0 ? QStringLiteral("لپ‌تاپ اتاق ") + n : QString()),
            QStringLiteral("=dynamic=true"),
            QStringLiteral("=blocked=false"),
            QStringLiteral("=disabled=false"),
        });
    }
    stream += routeros::encodeSentence({QStringLiteral("!done")});
    return stream;
}

// The wire decoding: bytes as the socket hands them over, in network-sized pieces, to complete sentences.
QList<routeros::RawSentence> decodeInPieces(const QByteArray &stream)
{
    constexpr qsizetype piece = 16 * 1024;
    routeros::SentenceDecoder decoder;
    QList<routeros::RawSentence> sentences;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        decoder.append(stream.constData() + at, std::min(piece, stream.size() - at));
        while (auto sentence = decoder.nextRaw()) {
            sentences.append(std::move(*sentence));
        }
    }
    return sentences;
}

void BM_DecodeLeasePrintReply(benchmark::State &state)
{
    const QByteArray stream = leaseReply(1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeInPieces(stream).size());
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["reply_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_DecodeLeasePrintReply)->Unit(benchmark::kMicrosecond);

// One huge sentence (400,000 one-byte words) fed in pieces of `state.range(0)` bytes: the decoder goes on where
// the last piece ended, so small pieces cost about what one big piece does (bytes per second within 2x).
void BM_DecodeOneHugeSentenceInPieces(benchmark::State &state)
{
    QByteArray stream;
    routeros::appendWord(stream, QStringLiteral("!re"));
    for (int i = 0; i < 400'000; ++i) {
        stream.append("\x01x", 2);
    }
    stream.append('\0');
    const auto piece = static_cast<qsizetype>(state.range(0));
    for (auto _ : state) {
        routeros::SentenceDecoder decoder;
        qsizetype words = 0;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            decoder.append(stream.constData() + at, std::min(piece, stream.size() - at));
            while (auto sentence = decoder.nextRaw()) {
                words += sentence->size();
            }
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_DecodeOneHugeSentenceInPieces)->Arg(1460)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The reply rows callers get: one map of decoded texts per sentence.
void BM_LeasePrintReplyRows(benchmark::State &state)
{
    const QByteArray stream = leaseReply(1000);
    const QList<routeros::RawSentence> sentences = decodeInPieces(stream);
    for (auto _ : state) {
        benchmark::DoNotOptimize(replyRows(sentences).size());
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LeasePrintReplyRows)->Unit(benchmark::kMicrosecond);

std::shared_ptr<RouterOSClientV2> loggedInChannel(const SimulatorProcess &sim)
{
    auto channel = RouterOSClientV2::create(
        {QStringLiteral("127.0.0.1"), sim.port(), SimulatorProcess::user, SimulatorProcess::password, false});
    if (!finish(channel->login())) {
        throw std::runtime_error("log-in to the simulator failed");
    }
    return channel;
}

void BM_SequentialOneRowRoundTrips(benchmark::State &state)
{
    SimulatorProcess sim;
    auto channel = loggedInChannel(sim);
    // The whole measured loop runs in one coroutine on one event loop, as a caller in the application does.
    finish([](benchmark::State &s, std::shared_ptr<RouterOSClientV2> c) -> QCoro::Task<void> {
        const QStringList command{QStringLiteral("/system/identity/print")};
        for (auto _ : s) {
            const Reply rows = co_await c->talk(command);
            benchmark::DoNotOptimize(rows.size());
        }
    }(state, channel));
    state.SetItemsProcessed(state.iterations());
    channel->reset();
}
BENCHMARK(BM_SequentialOneRowRoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SimulatorServes5000RowPrint(benchmark::State &state)
{
    SimulatorProcess sim({QStringLiteral("--scenario"), QStringLiteral("virtual-chr"), QStringLiteral("--devices"),
                          QStringLiteral("5000")});
    auto channel = loggedInChannel(sim);
    const QStringList command{QStringLiteral("/ip/dhcp-server/lease/print")};
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = finish(channel->talk(command)).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(state.iterations() * rows);
    channel->reset();
}
BENCHMARK(BM_SimulatorServes5000RowPrint)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
