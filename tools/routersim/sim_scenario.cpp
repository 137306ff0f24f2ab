#include "sim_scenario.h"

#include "core/app_error.h"
#include "sim_network.h"
#include "sim_router.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString builtinFolder = QStringLiteral(":/routersim/scenarios");

QString textOf(const QJsonValue &value, SimBoolStyle style)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        if (style == SimBoolStyle::YesNo) {
            return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
        }
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number))) {
            return QString::number(static_cast<qint64>(number));
        }
        return QString::number(number);
    }
    case QJsonValue::String:
        return value.toString();
    default:
        return QString();
    }
}

// QJsonObject sorts its keys, so rows take the menu's property order (as RouterOS prints them); names the
// menu does not list follow in the file's sorted order.
SimRow rowOf(const QJsonObject &object, SimBoolStyle style, const QStringList &order)
{
    SimRow row;
    for (const QString &name : order) {
        if (const QJsonValue value = object.value(name); !value.isUndefined()) {
            row.append({name, textOf(value, style)});
        }
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1String(".id") && !order.contains(it.key())) {
            row.append({it.key(), textOf(it.value(), style)});
        }
    }
    return row;
}

void fillSingle(SimRouter &router, const QString &path, const QJsonValue &value, SimBoolStyle style,
                const QString &origin)
{
    if (value.isUndefined()) {
        return;
    }
    if (!value.isObject()) {
        throw AppError(QStringLiteral("%1: \"%2\" must be an object").arg(origin, path));
    }
    SimTable *table = router.table(path);
    table->insert(rowOf(value.toObject(), style, table->definition().properties));
}
} // namespace

void loadSimScenario(SimRouter &router, const QByteArray &json, const QString &origin)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw AppError(QStringLiteral("%1 is not a scenario: %2")
                           .arg(origin, error.error != QJsonParseError::NoError ? error.errorString()
                                                                                : QStringLiteral("not an object")));
    }
    const QJsonObject root = document.object();

    const QJsonObject resource = root.value(QStringLiteral("resource")).toObject();
    const QJsonObject options = root.value(QStringLiteral("options")).toObject();
    SimRouterOptions &routerOptions = router.options();
    const QString booleans = options.value(QStringLiteral("booleans")).toString();
    if (booleans == QLatin1String("yes-no")) {
        routerOptions.boolStyle = SimBoolStyle::YesNo;
    } else if (booleans == QLatin1String("true-false")) {
        routerOptions.boolStyle = SimBoolStyle::TrueFalse;
    } else if (!booleans.isEmpty()) {
        throw AppError(QStringLiteral("%1: options.booleans must be \"yes-no\" or \"true-false\"").arg(origin));
    } else {
        const QString version = resource.value(QStringLiteral("version")).toString();
        routerOptions.boolStyle =
            version.startsWith(QLatin1String("6.")) ? SimBoolStyle::YesNo : SimBoolStyle::TrueFalse;
    }
    routerOptions.emptyReplies = options.value(QStringLiteral("emptyReplies")).toBool(routerOptions.emptyReplies);
    routerOptions.legacyLogin = options.value(QStringLiteral("legacyLogin")).toBool(routerOptions.legacyLogin);
    const SimBoolStyle style = routerOptions.boolStyle;

    if (const QJsonValue identity = root.value(QStringLiteral("identity")); !identity.isUndefined()) {
        router.table(QStringLiteral("/system/identity"))->insert({{QStringLiteral("name"), identity.toString()}});
    }
    fillSingle(router, QStringLiteral("/system/resource"), root.value(QStringLiteral("resource")), style, origin);
    fillSingle(router, QStringLiteral("/system/routerboard"), root.value(QStringLiteral("routerboard")), style, origin);

    const QJsonObject failing = root.value(QStringLiteral("failingCommands")).toObject();
    for (auto it = failing.begin(); it != failing.end(); ++it) {
        router.setCommandTrap(it.key(), it.value().toString());
    }

    for (const QJsonValue &value : root.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject account = value.toObject();
        const QString name = account.value(QStringLiteral("name")).toString();
        if (name.isEmpty()) {
            throw AppError(QStringLiteral("%1: an account has no name").arg(origin));
        }
        router.addAccount(
            SimAccount{name, account.value(QStringLiteral("password")).toString(),
                       account.value(QStringLiteral("policy")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)});
    }

    const QJsonObject tables = root.value(QStringLiteral("tables")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (!it.value().isArray()) {
            throw AppError(QStringLiteral("%1: table \"%2\" must be a list of rows").arg(origin, it.key()));
        }
        const QJsonArray rows = it.value().toArray();
        SimTable *table = router.table(it.key());
        if (!table) {
            SimTableDefinition definition{it.key(), {}, {}, {}, false};
            for (const QJsonValue &row : rows) {
                for (const QString &key : row.toObject().keys()) {
                    if (key != QLatin1String(".id") && !definition.properties.contains(key)) {
                        definition.properties.append(key);
                    }
                }
            }
            table = &router.addTable(std::move(definition));
        }
        for (const QJsonValue &value : rows) {
            const QJsonObject object = value.toObject();
            const std::optional<quint32> id = parseSimId(object.value(QStringLiteral(".id")).toString());
            table->insert(rowOf(object, style, table->definition().properties), id.value_or(0));
        }
    }

    if (const QJsonObject network = root.value(QStringLiteral("network")).toObject(); !network.isEmpty()) {
        SimNetworkOptions definition;
        definition.devices = network.value(QStringLiteral("devices")).toInt();
        definition.seed = static_cast<quint32>(network.value(QStringLiteral("seed")).toInteger(definition.seed));
        definition.subnet = network.value(QStringLiteral("subnet")).toString(definition.subnet);
        definition.interface = network.value(QStringLiteral("interface")).toString(definition.interface);
        definition.server = network.value(QStringLiteral("server")).toString(definition.server);
        generateSimNetwork(router, definition);
    }
}

void loadSimScenarioFile(SimRouter &router, const QString &pathOrName)
{
    QString path = pathOrName;
    if (!QFileInfo::exists(path) && !path.contains(QLatin1Char('/'))) {
        path = builtinFolder + QLatin1Char('/') + pathOrName + QStringLiteral(".json");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("cannot read the scenario %1: %2 (built-in: %3)")
                           .arg(pathOrName, file.errorString(), builtinSimScenarios().join(QStringLiteral(", "))));
    }
    loadSimScenario(router, file.readAll(), pathOrName);
}

QStringList builtinSimScenarios()
{
    QStringList names;
    for (const QString &file : QDir(builtinFolder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        names.append(QFileInfo(file).completeBaseName());
    }
    return names;
}
