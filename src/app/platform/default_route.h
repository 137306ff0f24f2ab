#pragma once

#include "platform/network_interfaces.h"
#include "utils/windows_default_gateway.h"

#include <QList>
#include <QString>

// Where the default routes come from on each platform.

// The full path of a program in the Windows system folder: %SystemRoot%\System32\<fileName>, with
// C:\Windows when SystemRoot is not set. Programs are never run by bare name, so that one planted in the
// working folder or on PATH is never run in their place.
QString windowsSystemProgram(const QString &fileName);
QString windowsSystemProgram(const QString &fileName, const QString &systemRoot);

// Linux: the default routes (destination and mask 00000000) of a /proc/net/route table, in the order of the
// file. Each route's interface address is the interface's IPv4 address, preferring one on the gateway's /24.
QList<WindowsDefaultRoute> parseProcNetRoute(const QString &table, const QList<InterfaceAddress> &addresses);
// Reads and parses the file; throws an AppError when it cannot be read.
QList<WindowsDefaultRoute> readProcNetRoute(const QString &path, const QList<InterfaceAddress> &addresses);
