#include "sim_query.h"

#include "sim_reply.h"

#include <QVarLengthArray>

namespace {
using Stack = QVarLengthArray<bool, 16>;

// Runs one "?#" operation string. Digits are a stack index counted from the top (0): followed by another
// character they push a copy of that value, at the end of the word they replace the stack by that value.
// Returns false when the stack is too shallow (only possible at compile time, where depth is simulated).
bool runOperations(QByteArrayView ops, Stack &stack)
{
    qsizetype at = 0;
    while (at < ops.size()) {
        const char c = ops[at];
        if (c >= '0' && c <= '9') {
            qsizetype end = at;
            int index = 0;
            while (end < ops.size() && ops[end] >= '0' && ops[end] <= '9') {
                index = index * 10 + (ops[end] - '0');
                ++end;
            }
            if (index >= stack.size()) {
                return false;
            }
            const bool value = stack[stack.size() - 1 - index];
            if (end == ops.size()) {
                stack.clear();
            }
            stack.append(value);
            at = end;
            continue;
        }
        switch (c) {
        case '!':
            if (stack.isEmpty()) {
                return false;
            }
            stack.back() = !stack.back();
            break;
        case '.':
            if (stack.isEmpty()) {
                return false;
            }
            stack.append(stack.back());
            break;
        case '&':
        case '|': {
            if (stack.size() < 2) {
                return false;
            }
            const bool right = stack.back();
            stack.removeLast();
            const bool left = stack.back();
            stack.removeLast();
            stack.append(c == '&' ? (left && right) : (left || right));
            break;
        }
        default:
            return false;
        }
        ++at;
    }
    return true;
}
} // namespace

SimQuery SimQuery::compile(const QStringList &words)
{
    SimQuery query;
    Stack depth; // stands in for the real stack: its size is all a check needs
    for (const QString &text : words) {
        const QByteArray word = text.toUtf8();
        Step step{Step::Has, -1, {}};
        QByteArrayView name;
        auto splitNameValue = [&step, &name](QByteArrayView rest) {
            const qsizetype equals = rest.indexOf('=');
            name = equals < 0 ? rest : rest.first(equals);
            step.value = equals < 0 ? QByteArray() : rest.sliced(equals + 1).toByteArray();
        };
        const QByteArrayView view(word);
        if (view.startsWith('#')) {
            step.kind = Step::Operations;
            step.value = view.sliced(1).toByteArray();
            if (!runOperations(step.value, depth)) {
                throw SimTrap(QStringLiteral("invalid query operation: ") + text);
            }
        } else {
            if (view.startsWith('-')) {
                step.kind = Step::Absent;
                name = view.sliced(1);
            } else if (view.startsWith('<') || view.startsWith('>')) {
                step.kind = view.startsWith('<') ? Step::Less : Step::Greater;
                splitNameValue(view.sliced(1));
            } else if (view.startsWith('=')) {
                step.kind = Step::Equal;
                splitNameValue(view.sliced(1));
            } else if (view.contains('=')) {
                step.kind = Step::Equal;
                splitNameValue(view);
            } else {
                step.kind = Step::Has;
                name = view;
            }
            step.name = query._lookup.add(name.toByteArray());
            bool ok = false;
            step.number = step.value.toDouble(&ok);
            step.numeric = ok && !step.value.isEmpty();
            depth.append(true);
        }
        query._steps.append(std::move(step));
    }
    return query;
}

bool SimQuery::compare(const Step &step, QByteArrayView actual)
{
    if (step.numeric) {
        bool ok = false;
        const double number = actual.toDouble(&ok);
        if (ok && !actual.isEmpty()) {
            return step.kind == Step::Less ? number < step.number : number > step.number;
        }
    }
    const int order = actual.compare(step.value);
    return step.kind == Step::Less ? order < 0 : order > 0;
}

bool SimQuery::matches(const SimItem &item)
{
    if (_steps.isEmpty()) {
        return true;
    }
    Stack stack;
    for (const Step &step : _steps) {
        if (step.kind == Step::Operations) {
            runOperations(step.value, stack);
            continue;
        }
        const std::optional<QByteArrayView> value = _lookup.value(item, step.name);
        switch (step.kind) {
        case Step::Has:
            stack.append(value.has_value());
            break;
        case Step::Absent:
            stack.append(!value.has_value());
            break;
        case Step::Equal:
            // An absent property reads as empty, so "?comment=" finds items without a comment.
            stack.append(value ? *value == step.value : step.value.isEmpty());
            break;
        case Step::Less:
        case Step::Greater:
            stack.append(value.has_value() && compare(step, *value));
            break;
        case Step::Operations:
            break;
        }
    }
    for (const bool value : stack) {
        if (!value) {
            return false;
        }
    }
    return true;
}
