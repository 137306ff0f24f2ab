#pragma once

#include <QList>
#include <QString>

// One address of one network interface of the PC.
struct InterfaceAddress {
    QString interfaceName;
    QString address;
    bool isIPv4 = false;
    bool isLoopback = false;

    bool operator==(const InterfaceAddress &) const = default;
};

// The PC's network interfaces and their addresses.
class NetworkInterfaces {
public:
    virtual ~NetworkInterfaces() = default;

    // Every address of every interface, in the order the operating system gives them. Throws when the list
    // cannot be read.
    virtual QList<InterfaceAddress> addresses() const = 0;
    // The MAC ("AA:BB:CC:DD:EE:FF") of the interface that carries this address; empty when none does or it has
    // none.
    virtual QString hardwareAddressOf(const QString &address) const
    {
        Q_UNUSED(address);
        return {};
    }
};

// The real list from QNetworkInterface.
class QtNetworkInterfaces : public NetworkInterfaces {
public:
    QList<InterfaceAddress> addresses() const override;
    QString hardwareAddressOf(const QString &address) const override;
};
