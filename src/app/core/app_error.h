#pragma once

#include <QString>

#include <chrono>
#include <exception>

// Every failure of the application is an exception that carries one text. The text form is what callers
// log, wrap into their own messages and match on (the localized error table looks for substrings).
class Error : public std::exception {
public:
    explicit Error(QString message);
    ~Error() override = default;

    const QString &message() const { return _message; }
    // The text form of the error, as it appears when one message embeds another.
    virtual QString text() const = 0;
    const char *what() const noexcept override;

private:
    QString _message;
    mutable QByteArray _what;
};

// An application error: text form "Exception: " + message.
class AppError : public Error {
public:
    using Error::Error;
    QString text() const override;
};

// A time-out. The text names the time-out and its duration and always contains "Timeout".
class TimeoutError : public Error {
public:
    TimeoutError(QString message, std::chrono::milliseconds duration);
    std::chrono::milliseconds duration() const { return _duration; }
    QString text() const override;

private:
    std::chrono::milliseconds _duration;
};

// The text form of any error: ours give their text(), others their what().
QString errorText(const std::exception &error);
QString errorText(const std::exception_ptr &error);

// The one place where an outer message embeds an inner error: prefix + the inner error's text form.
AppError wrapError(const QString &prefix, const std::exception_ptr &inner);
