#pragma once

#include "platform/routeros_api_client.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QString>
#include <QTextStream>

// Exit codes of tornvale-cli.
enum CliExit { CliOk = 0, CliFailed = 1, CliRefused = 2, CliUsage = 64 };

// Connection options shared by the subcommands that talk to a router.
struct RouterOptions {
    QString host;
    QString username;
    int port = 2752;
    bool useSsl = false;
    int timeoutSeconds = 10;
};

void addRouterOptions(QCommandLineParser &parser);
RouterOptions routerOptions(const QCommandLineParser &parser);

// The password from TORNVALE_PASSWORD, else one line of standard input (never from the command line).
QString readPassword();

// One reply row as a JSON object on one line.
QByteArray rowJson(const ReplyRow &row);

QTextStream &out();
QTextStream &err();
