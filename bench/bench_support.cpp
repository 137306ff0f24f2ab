#include "bench_support.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

SimulatorProcess::SimulatorProcess(QStringList extraArguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TORNVALE_SIM_PASSWORD"), password);
    _process.setProcessEnvironment(environment);
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--user"), user};
    arguments += extraArguments;
    _process.start(QStringLiteral(TORNVALE_ROUTERSIM_PATH), arguments);
    if (!_process.waitForStarted(5000)) {
        throw std::runtime_error("the simulator did not start");
    }
    const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:(\\d+)"));
    QByteArray output;
    while (_port == 0) {
        if (!_process.waitForReadyRead(10000)) {
            throw std::runtime_error("the simulator did not report its port");
        }
        output += _process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            _port = static_cast<quint16>(match.captured(1).toUInt());
        }
    }
}

SimulatorProcess::~SimulatorProcess()
{
    _process.terminate();
    if (!_process.waitForFinished(3000)) {
        _process.kill();
        _process.waitForFinished(3000);
    }
}
