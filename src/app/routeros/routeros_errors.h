#pragma once

// Failures of the RouterOS API client, told apart by type: the channel decides by type whether a failure
// is a network failure (which throws the connection away) or a refusal by the router (which does not).

#include "core/app_error.h"

// The router refused the command ("!trap"). The text names the kind and may add the router's message.
class TrapError : public Error {
public:
    explicit TrapError(QString routerMessage);
    QString text() const override;
};

// A socket failure while connecting, writing or reading.
class SocketError : public Error {
public:
    using Error::Error;
    QString text() const override;
};

// Any other input/output failure, TLS failures included.
class IoError : public Error {
public:
    using Error::Error;
    QString text() const override;
};

// An operation in the wrong state, such as a command on a connection that is not open.
class StateError : public Error {
public:
    using Error::Error;
    QString text() const override { return message(); }
};

// A word longer than the protocol can carry (4294967295 bytes).
class WordTooLongError : public Error {
public:
    explicit WordTooLongError(quint64 length);
    QString text() const override;
};
