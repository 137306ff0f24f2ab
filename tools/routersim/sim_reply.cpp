#include "sim_reply.h"

#include "routeros/routeros_wire.h"

using routeros::appendLength;

SimTrap::SimTrap(QString message, int category)
    : _message(std::move(message))
    , _category(category)
{
}

SimReply::SimReply(std::optional<QString> tag)
{
    if (tag) {
        _tagWord = ".tag=" + tag->toUtf8();
    }
}

void SimReply::begin(const char *replyWord)
{
    word(QByteArrayView(replyWord));
    if (!_tagWord.isEmpty()) {
        word(_tagWord);
    }
}

void SimReply::word(QByteArrayView bytes)
{
    appendLength(_bytes, static_cast<quint64>(bytes.size()));
    _bytes.append(bytes.data(), bytes.size());
}

void SimReply::attribute(QByteArrayView name, QByteArrayView value)
{
    appendLength(_bytes, static_cast<quint64>(name.size() + value.size() + 2));
    _bytes.append('=');
    _bytes.append(name.data(), name.size());
    _bytes.append('=');
    _bytes.append(value.data(), value.size());
}

void SimReply::end()
{
    _bytes.append('\0');
}

void SimReply::row(const SimItem &item, SimPropertyLookup *proplist)
{
    begin("!re");
    const bool override = !_overrideName.isEmpty();
    if (!proplist) {
        if (item.id != 0) {
            attribute(".id", simIdText(item.id));
        }
        for (const auto &[name, value] : item.properties) {
            if (!override || name != _overrideName) {
                attribute(name, value);
            }
        }
    } else {
        for (qsizetype index = 0; index < proplist->size(); ++index) {
            const QByteArray &key = proplist->name(index);
            if (override && key == _overrideName) {
                continue;
            }
            if (const auto value = proplist->value(item, index)) {
                attribute(key, *value);
            }
        }
    }
    if (override) {
        attribute(_overrideName, _overrideValue);
    }
    end();
    ++_rows;
}

void SimReply::re(const SimProperties &attributes)
{
    begin("!re");
    for (const auto &[name, value] : attributes) {
        if (_overrideName.isEmpty() || name != _overrideName) {
            attribute(name, value);
        }
    }
    if (!_overrideName.isEmpty()) {
        attribute(_overrideName, _overrideValue);
    }
    end();
    ++_rows;
}

void SimReply::done()
{
    begin("!done");
    if (!_overrideName.isEmpty() && _rows == 0) {
        attribute(_overrideName, _overrideValue);
    }
    end();
    _finished = true;
}

void SimReply::doneWithRet(const QByteArray &ret)
{
    begin("!done");
    attribute("ret", ret);
    if (!_overrideName.isEmpty() && _rows == 0) {
        attribute(_overrideName, _overrideValue);
    }
    end();
    _finished = true;
}

void SimReply::trap(const QString &message, int category)
{
    begin("!trap");
    if (category >= 0) {
        attribute("category", QByteArray::number(category));
    }
    attribute("message", message.toUtf8());
    end();
}

void SimReply::empty()
{
    begin("!empty");
    end();
}

void SimReply::fatal(const QString &reason)
{
    // RouterOS sends the reason as a bare word and no tag: the whole connection ends, not one command.
    word("!fatal");
    word(reason.toUtf8());
    end();
    _finished = true;
    _fatal = true;
}

void SimReply::overrideAttribute(QByteArray name, QByteArray rawValue)
{
    _overrideName = std::move(name);
    _overrideValue = std::move(rawValue);
}
