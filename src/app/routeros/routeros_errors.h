#pragma once

// Failures of the RouterOS API client, told apart by type: the channel decides by type whether a failure
// is a network failure (which throws the connection away) or a refusal by the router (which does not).

#include "core/app_error.h"

#include <optional>

// The router refused the command ("!trap"). The text form names the kind of refusal only: the router's own
// message is free text ("action timeout", "socket closed" ...) that must never be mistaken for a network
// failure or a time-out by the tests that read error texts, so it is kept apart, as routerMessage().
class TrapError : public Error {
public:
    explicit TrapError(QString routerMessage, std::optional<int> category = std::nullopt);
    QString text() const override;
    const QString &routerMessage() const { return message(); }
    // RouterOS's trap category (0 to 7), when the router gave one.
    std::optional<int> category() const { return _category; }

private:
    std::optional<int> _category;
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

// A peer that broke the protocol: a malformed stream, or a word, sentence or reply beyond what this side
// accepts. The connection cannot be trusted after it, as after a network failure.
class ProtocolError : public IoError {
public:
    using IoError::IoError;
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
