// The device lists as QML models: the keyed row sync on a small model (a table of old and new lists, random
// lists, and 5,000 rows), then the connected and banned models over a provider and the simulated router. Every
// model runs under QAbstractItemModelTester, and every row signal is replayed on a copy of the rows that must
// equal the model after each one.
#include "../integration/sim_fixture.h"
#include "memory_stores.h"
#include "platform/app_lifecycle.h"
#include "providers/banned_devices_model.h"
#include "providers/clients_provider.h"
#include "providers/connected_devices_model.h"
#include "providers/keyed_rows_sync.h"
#include "services/mikrotik_service_manager.h"
#include "services/settings_service.h"
#include "test_peers.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <cstdlib>

#include <gtest/gtest.h>

// Readable role values in failure messages.
inline void PrintTo(const QVariant &value, std::ostream *out)
{
    QString text;
    QDebug(&text).nospace() << value;
    *out << text.toStdString();
}

namespace {
using Peer = ClientsProviderTestPeer;
constexpr auto testerMode = QAbstractItemModelTester::FailureReportingMode::Warning;

// Collects what the model testers report (warnings of "qt.modeltest"); everything else goes on as before.
class ModelTesterComplaints {
public:
    ModelTesterComplaints()
        : _previous(qInstallMessageHandler(&handle))
    {
        current() = this;
    }
    ~ModelTesterComplaints()
    {
        current() = nullptr;
        qInstallMessageHandler(_previous);
    }
    ModelTesterComplaints(const ModelTesterComplaints &) = delete;
    ModelTesterComplaints &operator=(const ModelTesterComplaints &) = delete;

    QStringList messages;

private:
    static ModelTesterComplaints *&current()
    {
        static ModelTesterComplaints *instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        ModelTesterComplaints *self = current();
        if (self && qstrcmp(context.category, "qt.modeltest") == 0) {
            self->messages.append(message);
        } else if (self && self->_previous) {
            self->_previous(type, context, message);
        }
    }

    QtMessageHandler _previous;
};

// Writes a model's row signals down as text ("remove 1-2", "move 3>0", "insert 0-0", "change 2 hostName,client",
// "layout", "reset") and replays each on a copy of the rows, reading the model only for what the signal says is
// new. A signal that names the wrong rows, leaves a changed role out or loses a persistent index leaves the copy
// unlike the model: the signal is then listed in `mismatches`.
class RowSignals {
public:
    explicit RowSignals(QAbstractItemModel &model)
        : _model(model)
        , _roles(model.roleNames().keys())
    {
        std::sort(_roles.begin(), _roles.end());
        _copy = _modelRows();
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &_context,
                         [this](const QModelIndex &, int first, int last) {
                             _copy.remove(first, last - first + 1);
                             _record(QStringLiteral("remove %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &_context,
                         [this](const QModelIndex &, int first, int last) {
                             for (int row = first; row <= last; ++row) {
                                 _copy.insert(row, _rowValues(row));
                             }
                             _record(QStringLiteral("insert %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &_context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             const int count = last - first + 1;
                             const QList<Values> block = _copy.mid(first, count);
                             _copy.remove(first, count);
                             const int at = destination > last ? destination - count : destination;
                             for (int offset = 0; offset < count; ++offset) {
                                 _copy.insert(at + offset, block.at(offset));
                             }
                             _record(first == last
                                         ? QStringLiteral("move %1>%2").arg(first).arg(destination)
                                         : QStringLiteral("move %1-%2>%3").arg(first).arg(last).arg(destination));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &_context,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                             QStringList names;
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                                 const Values now = _rowValues(row);
                                 for (qsizetype at = 0; at < _roles.size(); ++at) {
                                     if (roles.isEmpty() || roles.contains(_roles.at(at))) {
                                         _copy[row][at] = now.at(at);
                                     }
                                 }
                             }
                             for (const int role : roles) {
                                 names.append(QString::fromUtf8(_model.roleNames().value(role)));
                             }
                             const QString rows =
                                 topLeft.row() == bottomRight.row()
                                     ? QString::number(topLeft.row())
                                     : QStringLiteral("%1-%2").arg(topLeft.row()).arg(bottomRight.row());
                             _record(QStringLiteral("change ") + rows + QLatin1Char(' ') +
                                     (roles.isEmpty() ? QStringLiteral("*") : names.join(QLatin1Char(','))));
                         });
        QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, &_context, [this] {
            _beforeLayout.clear();
            for (int row = 0; row < _model.rowCount(); ++row) {
                _beforeLayout.append(QPersistentModelIndex(_model.index(row, 0)));
            }
        });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &_context, [this] {
            // Each row's values go where its persistent index now points.
            QList<Values> moved(_copy.size());
            for (qsizetype at = 0; at < _beforeLayout.size(); ++at) {
                if (_beforeLayout.at(at).isValid()) {
                    moved[_beforeLayout.at(at).row()] = _copy.at(at);
                }
            }
            _beforeLayout.clear();
            _copy = moved;
            _record(QStringLiteral("layout"));
        });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &_context, [this] {
            _copy = _modelRows();
            _record(QStringLiteral("reset"));
        });
    }

    QStringList events;
    QStringList mismatches;

    void clear()
    {
        events.clear();
        mismatches.clear();
    }
    // How many rows the signals of one kind ("remove", "insert") covered.
    int rowsIn(const QString &kind) const
    {
        int count = 0;
        for (const QString &event : events) {
            if (event.startsWith(kind + QLatin1Char(' '))) {
                const QStringList range = event.section(QLatin1Char(' '), 1, 1).split(QLatin1Char('-'));
                count += range.at(1).toInt() - range.at(0).toInt() + 1;
            }
        }
        return count;
    }
    QString text() const { return events.join(QStringLiteral("; ")); }

private:
    using Values = QVariantList;

    Values _rowValues(int row) const
    {
        Values values;
        for (const int role : _roles) {
            values.append(_model.index(row, 0).data(role));
        }
        return values;
    }
    QList<Values> _modelRows() const
    {
        QList<Values> rows;
        for (int row = 0; row < _model.rowCount(); ++row) {
            rows.append(_rowValues(row));
        }
        return rows;
    }
    void _record(const QString &event)
    {
        events.append(event);
        if (_copy != _modelRows()) {
            mismatches.append(event);
        }
    }

    QAbstractItemModel &_model;
    QList<int> _roles;
    QList<Values> _copy;
    QList<QPersistentModelIndex> _beforeLayout;
    QObject _context; // last: its end disconnects the model before the rest goes
};

// ---- the sync on a model of its own ----

struct Item {
    QString key;
    QString value;

    bool operator==(const Item &) const = default;
};

// "a b=2 c": keys, each with an optional value.
QList<Item> items(const char *text)
{
    QList<Item> list;
    for (const QString &word : QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        list.append({word.section(QLatin1Char('='), 0, 0), word.section(QLatin1Char('='), 1)});
    }
    return list;
}

QString textOf(const QList<Item> &list)
{
    QStringList words;
    for (const Item &item : list) {
        words.append(item.value.isEmpty() ? item.key : item.key + QLatin1Char('=') + item.value);
    }
    return words.join(QLatin1Char(' '));
}

class ItemModel : public QAbstractListModel {
public:
    enum Role { KeyRole = Qt::UserRole + 1, ValueRole };

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
            return {};
        }
        return valueOf(_rows.at(index.row()), role);
    }
    QHash<int, QByteArray> roleNames() const override { return {{KeyRole, "key"}, {ValueRole, "value"}}; }

    void setItems(QList<Item> next)
    {
        KeyedRowsSync::apply(
            *this, _rows, std::move(next), [](const Item &item) { return item.key; },
            [](const Item &a, const Item &b) {
                return KeyedRowsSync::differingRoles({KeyRole, ValueRole}, a, b, &valueOf);
            });
    }
    const QList<Item> &rows() const { return _rows; }

private:
    friend struct ::KeyedRowsSync; // qualified: from inside a namespace the plain name would declare a new one

    static QVariant valueOf(const Item &item, int role)
    {
        switch (role) {
        case KeyRole:
            return item.key;
        case ValueRole:
            return item.value;
        default:
            return {};
        }
    }

    QList<Item> _rows;
};

struct KeyedRowsSyncTest : ::testing::Test {
    ModelTesterComplaints complaints;

    void TearDown() override { EXPECT_EQ(complaints.messages, QStringList()); }
};

TEST_F(KeyedRowsSyncTest, BringsTheRowsToTheNewListWithRowSignals)
{
    const struct {
        const char *what;
        const char *before;
        const char *after;
        const char *events;
    } cases[] = {
        {"nothing changed", "a b c", "a b c", ""},
        {"one value changed", "a b c", "a b=2 c", "change 1 value"},
        {"middle rows removed at once", "a b c d e", "a e", "remove 1-3"},
        {"separate removals, the last first", "a b c d e", "b d", "remove 4-4; remove 2-2; remove 0-0"},
        {"inserts at the front, in the middle and at the end", "b d", "a b c d e",
         "insert 0-0; insert 2-2; insert 4-4"},
        {"a run inserted at once", "a d", "a b c d", "insert 1-2"},
        {"one row moved up", "a b c d e", "a d b c e", "move 3>1"},
        {"one row moved down", "a b c d e", "b c d a e", "move 0>4"},
        {"two rows swapped", "a b c d", "a c b d", "move 1>3"},
        {"re-sorted: one layout change", "a b c d e", "e d c b a", "layout"},
        {"removed, moved, inserted and changed at once", "a b c d e", "x d a=2 e",
         "remove 1-2; move 0>2; insert 0-0; change 2 value"},
        {"duplicates pair in order", "a a b", "a b a=2", "move 1>3; change 2 value"},
        {"a duplicate added", "a b", "a b a", "insert 2-2"},
        {"a duplicate dropped", "a a a", "a a", "remove 2-2"},
        {"empty to rows", "", "a b c", "insert 0-2"},
        {"rows to empty", "a b c", "", "remove 0-2"},
        {"every key replaced", "a b", "c d", "remove 0-1; insert 0-1"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.what);
        ItemModel model;
        QAbstractItemModelTester tester(&model, testerMode);
        model.setItems(items(item.before));
        RowSignals seen(model);
        model.setItems(items(item.after));
        EXPECT_EQ(seen.text(), QString::fromLatin1(item.events));
        EXPECT_EQ(seen.mismatches, QStringList());
        EXPECT_EQ(textOf(model.rows()), textOf(items(item.after)));
    }
}

TEST_F(KeyedRowsSyncTest, RandomListsRemoveAndInsertOnlyTheRowsThatCameOrWent)
{
    QRandomGenerator random(20260101);
    ItemModel model;
    QAbstractItemModelTester tester(&model, testerMode);
    RowSignals seen(model);
    QList<Item> before;
    for (int round = 0; round < 500 && !HasFailure(); ++round) {
        // Few keys and values: duplicates, kept rows, changed values and moves all come up often.
        QList<Item> next;
        const int size = static_cast<int>(random.bounded(13));
        for (int at = 0; at < size; ++at) {
            next.append({QString(QChar(u'a' + random.bounded(8))), QString::number(random.bounded(3))});
        }
        QHash<QString, int> surplus;
        for (const Item &item : before) {
            ++surplus[item.key];
        }
        for (const Item &item : next) {
            --surplus[item.key];
        }
        int gone = 0;
        int come = 0;
        for (const int count : std::as_const(surplus)) {
            (count > 0 ? gone : come) += std::abs(count);
        }

        seen.clear();
        model.setItems(next);
        SCOPED_TRACE(textOf(before).toStdString() + " -> " + textOf(next).toStdString());
        EXPECT_EQ(textOf(model.rows()), textOf(next));
        EXPECT_EQ(seen.mismatches, QStringList());
        EXPECT_EQ(seen.rowsIn(QStringLiteral("remove")), gone) << seen.text().toStdString();
        EXPECT_EQ(seen.rowsIn(QStringLiteral("insert")), come) << seen.text().toStdString();
        EXPECT_FALSE(seen.events.contains(QStringLiteral("reset")));
        before = next;
    }
}

TEST_F(KeyedRowsSyncTest, FiveThousandRows)
{
    QList<Item> rows;
    for (int at = 0; at < 5'000; ++at) {
        rows.append({QStringLiteral("k%1").arg(at), QString()});
    }
    ItemModel model;
    QAbstractItemModelTester tester(&model, testerMode);
    model.setItems(rows);
    RowSignals seen(model);

    // A reload that keeps nearly everything: one row gone, one moved to the end, one new in front, one changed.
    QList<Item> next = rows;
    next.removeAt(2'500);
    next.move(100, next.size() - 1);
    next.prepend({QStringLiteral("new"), QString()});
    next[11].value = QStringLiteral("2");
    model.setItems(next);
    EXPECT_EQ(seen.text(), QStringLiteral("remove 2500-2500; move 100>4999; insert 0-0; change 11 value"));
    EXPECT_EQ(seen.mismatches, QStringList());
    EXPECT_EQ(model.rows(), next);

    // Turned around: one layout change, and a held index follows its row.
    const QPersistentModelIndex held(model.index(11, 0));
    seen.clear();
    std::reverse(next.begin(), next.end());
    model.setItems(next);
    EXPECT_EQ(seen.text(), QStringLiteral("layout"));
    EXPECT_EQ(seen.mismatches, QStringList());
    EXPECT_EQ(model.rows(), next);
    EXPECT_EQ(held.row(), 4'999 - 11);
    EXPECT_EQ(held.data(ItemModel::KeyRole).toString(), QStringLiteral("k10"));
}

// ---- the device models over a provider ----

const QString leasePath = QStringLiteral("/ip/dhcp-server/lease");
const QString rawPath = QStringLiteral("/ip/firewall/raw");
const QString pcAddress = QStringLiteral("192.168.88.7");

ClientInfo device(const char *address, const char *mac, const char *name = nullptr)
{
    ClientInfo client;
    client.type = QStringLiteral("dhcp");
    client.source = QStringLiteral("dhcp_lease");
    client.ipAddress = QString::fromLatin1(address);
    client.macAddress = QString::fromLatin1(mac);
    if (name) {
        client.hostName = QString::fromLatin1(name);
    }
    return client;
}

// The model's values of one role, row by row.
QVariantList column(const QAbstractItemModel &model, const QByteArray &role)
{
    QVariantList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values.append(model.index(row, 0).data(model.roleNames().key(role)));
    }
    return values;
}

QVariantList addressesOf(const QList<ClientInfo> &clients)
{
    QVariantList addresses;
    for (const ClientInfo &client : clients) {
        addresses.append(client.ipAddress ? QVariant(*client.ipAddress) : QVariant());
    }
    return addresses;
}

struct DeviceModelsTest : ::testing::Test {
    ModelTesterComplaints complaints;
    ManualClock clock;
    SimulatedRouter router{&clock};
    AppLifecycle lifecycle;
    SettingsService settings{std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemoryCredentialStore>(),
                             clock};
    MikroTikServiceManager manager{settings, clock, lifecycle, SimulatedRouter::channelFactory(clock)};
    ClientsProvider provider{manager, clock, []() -> QCoro::Task<std::optional<QString>> { co_return pcAddress; }};

    DeviceModelsTest()
    {
        table(QStringLiteral("/system/identity")).insert(simRow({{"name", "Office-hAP"}}));
        table(QStringLiteral("/system/resource"))
            .insert(simRow({{"version", "7.17.2 (stable)"}, {"board-name", "hAP ac^2"}}));
        table(QStringLiteral("/system/routerboard"))
            .insert(simRow({{"routerboard", "true"}, {"board-name", "hAP ac^2"}, {"model", "RBD52G-5HacD2HnD"}}));
    }

    // As the provider's own tests end: loads cleared, the log-in ended, every waiting step woken to find it has
    // nothing to do.
    void TearDown() override
    {
        provider.clear();
        manager.disconnect();
        clock.advance(Milliseconds(60'000));
        spinUntil([this] { return router.sim.openConnections() == 0; }, std::chrono::milliseconds(500));
        ManualClock::drain();
        EXPECT_EQ(complaints.messages, QStringList());
    }

    SimTable &table(const QString &path) { return *router.sim.router().table(path); }

    void connect()
    {
        ASSERT_TRUE(runTask(manager.connect(router.connection())));
        ASSERT_TRUE(runTask(manager.getRouterInfo()).has_value());
    }

    void show(QList<ClientInfo> clients)
    {
        Peer::clients(provider) = std::move(clients);
        Peer::rebuildDisplayCache(provider);
        provider.notifyListeners();
    }
};

TEST_F(DeviceModelsTest, AConnectedRowShowsTheRecordAndTheProvidersMarks)
{
    ClientInfo phone = device("192.168.88.20", "F0:18:98:2C:7B:11", "iPhone");
    phone.type = QStringLiteral("wireless");
    phone.source = QStringLiteral("wireless_registration");
    phone.interface = QStringLiteral("wlan1");
    phone.ssid = QStringLiteral("Office");
    phone.signalStrength = QStringLiteral("-61@HT20-7");
    phone.isStaticLease = false;
    phone.isOnline = true;
    ClientInfo bare;
    bare.ipAddress = QStringLiteral("192.168.88.30");
    Peer::setDeviceIp(provider, phone.ipAddress);
    show({phone, bare});

    ConnectedDevicesModel model(provider);
    QAbstractItemModelTester tester(&model, testerMode);
    const QVariant none;
    const struct {
        const char *role;
        QVariant phone;
        QVariant bare;
    } cases[] = {
        {"displayName", QStringLiteral("iPhone"), QStringLiteral("دستگاه 192.168.88.30")},
        {"ipAddress", QStringLiteral("192.168.88.20"), QStringLiteral("192.168.88.30")},
        {"macAddress", QStringLiteral("F0:18:98:2C:7B:11"), none},
        {"hostName", QStringLiteral("iPhone"), none},
        {"type", QStringLiteral("wireless"), QStringLiteral("unknown")},
        {"source", QStringLiteral("wireless_registration"), QStringLiteral("unknown")},
        {"interface", QStringLiteral("wlan1"), none},
        {"ssid", QStringLiteral("Office"), none},
        {"signalStrength", QStringLiteral("-61@HT20-7"), none},
        {"isStaticLease", false, none},
        {"isOnline", true, none},
        {"isCurrentDevice", true, false},
        {"underOperation", false, false},
        {"approvalInProgress", false, false},
        {"countsAsStatic", false, false},
        // The PC never waits; a record without a MAC or a lease answer does not either.
        {"waitsForApproval", false, false},
        {"client", phone.toMap().toVariantMap(), bare.toMap().toVariantMap()},
    };
    QList<QByteArray> tested;
    for (const auto &item : cases) {
        SCOPED_TRACE(item.role);
        tested.append(item.role);
        const QVariantList values = column(model, item.role);
        EXPECT_EQ(values, (QVariantList{item.phone, item.bare}));
    }
    QList<QByteArray> names = model.roleNames().values();
    std::sort(names.begin(), names.end());
    std::sort(tested.begin(), tested.end());
    EXPECT_EQ(names, tested);
    EXPECT_EQ(model.property("count"), QVariant(2));
}

TEST_F(DeviceModelsTest, EachChangeReachesOnlyTheRowsItConcerns)
{
    QList<ClientInfo> clients{device("192.168.88.11", "AA:00:00:00:00:11", "Laptop"),
                              device("192.168.88.12", "AA:00:00:00:00:12", "Printer"),
                              device("192.168.88.13", "AA:00:00:00:00:13"),
                              // The PC's second address: the same MAC as the PC's lease.
                              device("192.168.88.14", "AA:00:00:00:00:13")};
    show(clients);
    ConnectedDevicesModel model(provider);
    QAbstractItemModelTester tester(&model, testerMode);
    RowSignals seen(model);
    QSignalSpy counted(&model, &ConnectedDevicesModel::countChanged);

    const struct {
        const char *what;
        std::function<void()> change;
        const char *events;
    } steps[] = {
        {"a new name", [&] { clients[1].hostName = QStringLiteral("Office printer"); },
         "change 1 displayName,hostName,client"},
        {"an online mark alone", [&] { clients[2].isOnline = true; }, "change 2 isOnline"},
        {"the printer goes offline and leaves the list", [&] { clients[1].isOnline = false; }, "remove 1-1"},
        // The PC's MAC is unknown: found through its address, it marks the other address too.
        {"the PC's address becomes known", [&] { Peer::setDeviceIp(provider, QStringLiteral("192.168.88.13")); },
         "change 1 isCurrentDevice,waitsForApproval; change 2 isCurrentDevice,waitsForApproval"},
        {"a notification with nothing new", [] {}, ""},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        seen.clear();
        step.change();
        show(clients);
        EXPECT_EQ(seen.text(), QString::fromLatin1(step.events));
        EXPECT_EQ(seen.mismatches, QStringList());
    }
    EXPECT_EQ(counted.size(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    const QList<ClientInfo> shown = provider.clientsForDisplay();
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.index(row, 0).data(ConnectedDevicesModel::IsCurrentDeviceRole).toBool(),
                  provider.isCurrentDevice(shown.at(row)))
            << row;
    }
}

TEST_F(DeviceModelsTest, ALoadFillsTheConnectedRowsAndARefreshKeepsThem)
{
    const struct {
        const char *address;
        const char *mac;
        const char *name;
    } leases[] = {
        {"192.168.88.7", "54:E1:AD:33:9F:07", "MY-PC"},    {"192.168.88.20", "F0:18:98:2C:7B:11", "iPhone"},
        {"192.168.88.21", "3C:6A:A7:41:9E:02", "Desktop"}, {"192.168.88.22", "AA:BB:CC:00:00:22", "TV"},
        {"192.168.88.23", "AA:BB:CC:00:00:23", "Tablet"},  {"192.168.88.24", "AA:BB:CC:00:00:24", "Console"},
    };
    QList<quint32> ids;
    for (const auto &lease : leases) {
        const QByteArray id = table(leasePath).insert(simRow({{"address", lease.address},
                                                              {"mac-address", lease.mac},
                                                              {"host-name", lease.name},
                                                              {"status", "bound"},
                                                              {"dynamic", "true"}}));
        ids.append(id.mid(1).toUInt());
    }
    connect();
    ConnectedDevicesModel model(provider);
    QAbstractItemModelTester tester(&model, testerMode);
    RowSignals seen(model);
    const auto loaded = [this] { return provider.statusEnrichmentDone() && provider.secondaryDataLoaded(); };

    runTask(provider.initialize());
    ASSERT_TRUE(spinUntil(loaded));
    EXPECT_EQ(column(model, "ipAddress"), addressesOf(provider.clientsForDisplay()));
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(column(model, "isCurrentDevice").first(), QVariant(true));
    EXPECT_EQ(seen.mismatches, QStringList());
    EXPECT_FALSE(seen.events.contains(QStringLiteral("reset")));

    // One device gone, one renamed, one new: the rest keep their rows.
    seen.clear();
    table(leasePath).erase(ids.at(3));
    table(leasePath).setProperty(ids.at(4), QStringLiteral("host-name"), QStringLiteral("Kids-Tablet"));
    table(leasePath).insert(simRow({{"address", "192.168.88.25"},
                                    {"mac-address", "AA:BB:CC:00:00:25"},
                                    {"host-name", "Speaker"},
                                    {"status", "bound"},
                                    {"dynamic", "true"}}));
    runTask(provider.refresh());
    ASSERT_TRUE(spinUntil(loaded));
    EXPECT_EQ(column(model, "ipAddress"), addressesOf(provider.clientsForDisplay()));
    EXPECT_EQ(seen.mismatches, QStringList());
    EXPECT_FALSE(seen.events.contains(QStringLiteral("reset"))) << seen.text().toStdString();
    EXPECT_EQ(seen.rowsIn(QStringLiteral("remove")), 1) << seen.text().toStdString();
    EXPECT_EQ(seen.rowsIn(QStringLiteral("insert")), 1) << seen.text().toStdString();
    EXPECT_TRUE(column(model, "displayName").contains(QStringLiteral("Kids-Tablet")));
}

TEST_F(DeviceModelsTest, ARefreshOfMoreDevicesThanTheWindowAddsNoRowsBeyondIt)
{
    for (int at = 10; at < 40; ++at) {
        const QByteArray address = "192.168.88." + QByteArray::number(at);
        const QByteArray mac = "AA:BB:CC:00:01:" + QByteArray::number(at);
        table(leasePath).insert(simRow({{"address", address.constData()},
                                        {"mac-address", mac.constData()},
                                        {"status", "bound"},
                                        {"dynamic", "true"}}));
    }
    connect();
    ConnectedDevicesModel model(provider);
    QAbstractItemModelTester tester(&model, testerMode);
    RowSignals seen(model);
    const auto loaded = [this] { return provider.statusEnrichmentDone() && provider.secondaryDataLoaded(); };
    runTask(provider.initialize());
    ASSERT_TRUE(spinUntil(loaded));
    ASSERT_EQ(model.rowCount(), ClientsProvider::pageSize);

    seen.clear();
    runTask(provider.refresh());
    ASSERT_TRUE(spinUntil(loaded));
    EXPECT_EQ(model.rowCount(), ClientsProvider::pageSize);
    EXPECT_EQ(seen.rowsIn(QStringLiteral("insert")), 0) << seen.text().toStdString();
    EXPECT_EQ(seen.rowsIn(QStringLiteral("remove")), 0) << seen.text().toStdString();
    EXPECT_EQ(seen.mismatches, QStringList());
}

TEST_F(DeviceModelsTest, BannedRowsFollowTheBannedList)
{
    const auto addRaw = [this](const char *property, const char *target, const char *comment) {
        table(rawPath).insert(
            simRow({{"chain", "prerouting"}, {"action", "drop"}, {property, target}, {"comment", comment}}));
    };
    addRaw("src-address", "192.168.88.50", "[Tornvale BAN] TV - IP");
    addRaw("src-mac-address", "3C:22:FB:00:00:51", "[Tornvale BAN] Tablet - MAC");
    connect();
    BannedDevicesModel model(provider);
    QAbstractItemModelTester tester(&model, testerMode);
    RowSignals seen(model);
    const auto read = [this](bool force) {
        runTask(provider.ensureBannedListLoaded(force));
        return spinUntil([this] { return !provider.bannedEnrichInFlight(); });
    };

    ASSERT_TRUE(read(false));
    const QList<BannedGroup> groups = provider.bannedClientsForDisplay();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(column(model, "address"), (QVariantList{QStringLiteral("192.168.88.50"), QVariant()}));
    EXPECT_EQ(column(model, "macAddress"), (QVariantList{QVariant(), QStringLiteral("3C:22:FB:00:00:51")}));
    EXPECT_EQ(column(model, "comment"),
              (QVariantList{QStringLiteral("[Tornvale BAN] TV - IP"), QStringLiteral("[Tornvale BAN] Tablet - MAC")}));
    EXPECT_EQ(column(model, "rawBlocked"), (QVariantList{true, true}));
    EXPECT_EQ(column(model, "dhcpBlocked"), (QVariantList{false, false}));
    EXPECT_EQ(column(model, "wirelessBlocked"), (QVariantList{false, false}));
    EXPECT_EQ(column(model, "underOperation"), (QVariantList{false, false}));
    EXPECT_EQ(column(model, "hostName"), (QVariantList{QVariant(), QVariant()}));
    EXPECT_EQ(column(model, "group"),
              (QVariantList{groups.at(0).toMap().toVariantMap(), groups.at(1).toMap().toVariantMap()}));
    EXPECT_EQ(model.property("count"), QVariant(2));

    // Read again after one ban was lifted and another added: the tablet keeps its row.
    seen.clear();
    ASSERT_TRUE(table(rawPath).erase(1));
    addRaw("src-address", "192.168.88.52", "[Tornvale BAN] Console - IP");
    ASSERT_TRUE(read(true));
    EXPECT_EQ(column(model, "address"), (QVariantList{QVariant(), QStringLiteral("192.168.88.52")}));
    EXPECT_EQ(seen.rowsIn(QStringLiteral("remove")), 1) << seen.text().toStdString();
    EXPECT_EQ(seen.rowsIn(QStringLiteral("insert")), 1) << seen.text().toStdString();
    EXPECT_FALSE(seen.events.contains(QStringLiteral("reset")));
    EXPECT_EQ(seen.mismatches, QStringList());
    QVariantList groupMaps;
    for (const BannedGroup &group : provider.bannedClientsForDisplay()) {
        groupMaps.append(group.toMap().toVariantMap());
    }
    EXPECT_EQ(column(model, "group"), groupMaps);
}
TEST_F(DeviceModelsTest, ARunningActionMarksItsRowAndClearsTheMarkAfterwards)
{
    table(leasePath).insert(simRow({{"address", "192.168.88.7"},
                                    {"mac-address", "54:E1:AD:33:9F:07"},
                                    {"host-name", "MY-PC"},
                                    {"status", "bound"},
                                    {"dynamic", "true"}}));
    table(leasePath).insert(simRow({{"address", "192.168.88.40"},
                                    {"mac-address", "AA:BB:CC:00:00:40"},
                                    {"host-name", "Newcomer"},
                                    {"status", "bound"},
                                    {"dynamic", "true"}}));
    table(rawPath).insert(simRow({{"chain", "prerouting"},
                                  {"action", "drop"},
                                  {"src-address", "192.168.88.50"},
                                  {"comment", "[Tornvale BAN] TV - IP"}}));
    connect();
    runTask(provider.initialize());
    ASSERT_TRUE(spinUntil([this] { return provider.statusEnrichmentDone() && provider.secondaryDataLoaded(); }));
    runTask(provider.ensureBannedListLoaded());
    ASSERT_TRUE(spinUntil([this] { return !provider.bannedEnrichInFlight(); }));
    ConnectedDevicesModel connected(provider);
    QAbstractItemModelTester connectedTester(&connected, testerMode);
    BannedDevicesModel banned(provider);
    QAbstractItemModelTester bannedTester(&banned, testerMode);
    RowSignals seen(connected);
    ASSERT_EQ(column(connected, "ipAddress"),
              (QVariantList{QStringLiteral("192.168.88.7"), QStringLiteral("192.168.88.40")}));

    // The approval marks its row at once and nothing else; the mark goes when it ends.
    const Completion<bool> approving = startTask(provider.approveDevice(provider.clientsForDisplay().at(1)));
    EXPECT_EQ(seen.text(), QStringLiteral("change 1 approvalInProgress"));
    EXPECT_TRUE(resultOf(approving));
    EXPECT_EQ(column(connected, "approvalInProgress"), (QVariantList{false, false}));
    EXPECT_EQ(column(connected, "isStaticLease").at(1), QVariant(true));
    EXPECT_EQ(seen.mismatches, QStringList());

    // The unban takes the row off the banned list and shows it as connected, marked, until the router is done.
    // (First the list is read again after the approval, all three phases, so that no phase of it lands mid-unban.)
    const auto boundLeasePrints = [this] {
        qsizetype count = 0;
        for (const auto &sentence : router.sim.received()) {
            count += sentence.words.contains(QStringLiteral("?status=bound")) ? 1 : 0;
        }
        return count;
    };
    ASSERT_TRUE(spinUntil([&] {
        return boundLeasePrints() >= 2 && !provider.isRefreshing() && provider.statusEnrichmentDone() &&
               provider.secondaryDataLoaded() && !provider.bannedEnrichInFlight();
    }));
    const Completion<bool> unbanning =
        startTask(provider.unbanClient(QStringLiteral("192.168.88.50"), std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(banned.rowCount(), 0);
    provider.noteListItemVisible(1); // as the list view reports its last row shown: the window grows to the new row
    const qsizetype restored = column(connected, "ipAddress").indexOf(QStringLiteral("192.168.88.50"));
    ASSERT_GE(restored, 0);
    EXPECT_EQ(column(connected, "underOperation").at(restored), QVariant(true));
    EXPECT_TRUE(resultOf(unbanning));
    EXPECT_EQ(column(connected, "underOperation"), (QVariantList{false, false, false}));
    EXPECT_EQ(seen.mismatches, QStringList());
}

} // namespace
