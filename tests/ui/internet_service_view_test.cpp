// The portal page in a real web view, against a small HTTP server on a free loopback port: the page loads and
// can be zoomed, an HTTP error shows the error panel, and the address dialog stores what is typed.

#include "ui_harness.h"

#include "screens/internet_service_screen.h"
#include "utils/webview_environment.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJSValue>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Serves "/" (a page that forbids zooming) and a 404 with a page of its own for anything else; one request
// per connection.
class PortalServer : public QObject {
public:
    static inline const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no\">"
        "<title>Portal</title></head><body><h1>Provider portal</h1></body></html>";

    PortalServer()
    {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        _server.listen(QHostAddress::LocalHost, 0);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:") + QString::number(_server.serverPort()); }
    QString authority() const { return QStringLiteral("127.0.0.1:") + QString::number(_server.serverPort()); }
    QStringList paths;

private:
    void _answer(QTcpSocket *socket)
    {
        QByteArray &request = _pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) {
            if (!request.startsWith("GET ")) {
                socket->disconnectFromHost(); // not HTTP (a TLS hello for an https:// address)
            }
            return;
        }
        const QByteArray path = request.split(' ').value(1);
        _pending.remove(socket);
        paths.append(QString::fromLatin1(path));
        const bool found = path == "/";
        // Over 512 bytes: Chromium puts its own error page in the place of a shorter 404 body.
        const QByteArray body = found ? page
                                      : QByteArray("<html><body><h1>Nothing here</h1><p>") + QByteArray(1024, 'x')
                                            + "</p></body></html>";
        socket->write((found ? QByteArray("HTTP/1.1 200 OK\r\n") : QByteArray("HTTP/1.1 404 Not Found\r\n"))
                      + "Content-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    QHash<QTcpSocket *, QByteArray> _pending;
};

// Whether the web engine's library is mapped into this process.
bool webEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

class InternetServiceViewTest : public UiTest {
protected:
    // Runs `script` in the page and returns its result as text.
    QString runJavaScript(QQuickItem *webView, const QString &script)
    {
        QJSValue run = engine->evaluate(QStringLiteral(
            "(function (view, script, sink) { view.runJavaScript(script, function (result) { sink.result = String(result) }) })"));
        QJSValue sink = engine->newObject();
        run.call({engine->newQObject(webView), QJSValue(script), sink});
        EXPECT_TRUE(waitFor([&sink] { return sink.hasProperty(QStringLiteral("result")); })) << "the script gave nothing";
        return sink.property(QStringLiteral("result")).toString();
    }

    PortalServer server;
};

TEST_F(InternetServiceViewTest, PageLoadsZoomableAndTheAddressDialogStoresWhatIsTyped)
{
    runTask(settings.setServiceUrl(server.base() + QStringLiteral("/")));
    auto *screen = new InternetServiceScreen(*app->navigator(), settings, {.allowUrlEditing = true});
    screen->start();
    ASSERT_TRUE(waitFor([screen] { return !screen->currentUrl().isEmpty(); }));
    // The engine is loaded by the first page, not at start-up (no other test of this program shows one).
    EXPECT_FALSE(webEngineLoaded());
    ASSERT_NE(show(screen), nullptr);

    // The page loads; its viewport is opened up for zooming.
    ASSERT_TRUE(waitFor([screen] { return screen->hasWebView() && !screen->isLoading()
                                          && screen->displayTitle() == QLatin1String("Portal"); },
                        std::chrono::seconds(20)))
        << "loading: " << screen->isLoading() << ", error: " << screen->errorMessage().toStdString();
    EXPECT_FALSE(screen->hasError());
    EXPECT_TRUE(webEngineLoaded());
    // The page keeps its data in the application's own folder.
    QObject *profile = item("webView")->property("profile").value<QObject *>();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->property("storageName").toString(), QStringLiteral("Tornvale"));
    EXPECT_EQ(QDir::toNativeSeparators(profile->property("persistentStoragePath").toString()),
              webEnvironment->userDataFolder());
    EXPECT_FALSE(webEnvironment->userDataFolder().isEmpty());
    const QString viewport =
        runJavaScript(item("webView"), QStringLiteral("document.querySelector('meta[name=viewport]').content"));
    EXPECT_TRUE(viewport.contains(QLatin1String("user-scalable=yes"))) << viewport.toStdString();
    EXPECT_FALSE(viewport.contains(QLatin1String("user-scalable=no"))) << viewport.toStdString();
    screenshot(QStringLiteral("portal"));

    // Escape closes the address dialog and nothing is stored.
    click("addressButton");
    ASSERT_TRUE(waitFor([this] { return object("addressDialog")->property("opened").toBool(); }));
    EXPECT_TRUE(item("addressField")->hasActiveFocus());
    EXPECT_EQ(item("addressField")->property("text").toString(), screen->currentUrl());
    type(QStringLiteral("elsewhere.invalid"));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([this] { return !object("addressDialog")->property("visible").toBool(); }));
    EXPECT_FALSE(screen->addressDialogOpen());
    EXPECT_EQ(runTask(settings.getServiceUrl()), server.base() + QStringLiteral("/"));

    // An address with its scheme is stored as typed; the server's 404 brings up the error panel.
    click("addressButton");
    ASSERT_TRUE(waitFor([this] { return object("addressDialog")->property("opened").toBool(); }));
    screenshot(QStringLiteral("portal-address-dialog"));
    type(server.base() + QStringLiteral("/missing"));
    click("addressLoad");
    // The dialog is modal until its closing transition ends.
    EXPECT_TRUE(waitFor([this] { return !object("addressDialog")->property("visible").toBool(); }));
    // Settled: the web view has stopped loading (Chromium may follow the 404 with a page of its own).
    ASSERT_TRUE(waitFor([this, screen] { return screen->hasError() && !item("webView")->property("loading").toBool(); },
                        std::chrono::seconds(20)));
    EXPECT_EQ(runTask(settings.getServiceUrl()), server.base() + QStringLiteral("/missing"));
    EXPECT_TRUE(server.paths.contains(QStringLiteral("/missing")));
    EXPECT_TRUE(waitFor([this] { return isVisible("errorPanel"); }));
    EXPECT_FALSE(isVisible("webView"));
    const QString errorText = item("errorText")->property("text").toString();
    EXPECT_EQ(errorText, QStringLiteral("سایت با خطا پاسخ داد (HTTP 404)"));
    EXPECT_EQ(item("errorDetail")->property("text").toString(), QStringLiteral("404 Not Found"));
    screenshot(QStringLiteral("portal-error"));

    // From the error panel, an address without a scheme is stored (and loaded) with https://.
    click("errorAddressButton");
    ASSERT_TRUE(waitFor([this] { return object("addressDialog")->property("opened").toBool(); }));
    type(server.authority() + QStringLiteral("/again"));
    press(Qt::Key_Return);
    EXPECT_TRUE(waitFor([this] { return !object("addressDialog")->property("visible").toBool(); }));
    EXPECT_EQ(runTask(settings.getServiceUrl()), QStringLiteral("https://") + server.authority()
                                                     + QStringLiteral("/again"));

    // The server speaks no TLS: the load fails. The panel says so in words, with the engine's code under them;
    // the dialog offers the address that failed, and back leaves the panel.
    const QString failed = QStringLiteral("https://") + server.authority() + QStringLiteral("/again");
    ASSERT_TRUE(waitFor([this, screen] { return screen->hasError() && !item("webView")->property("loading").toBool()
                                                && screen->errorDetail().startsWith(QLatin1String("net::")); },
                        std::chrono::seconds(20)))
        << screen->errorDetail().toStdString();
    EXPECT_FALSE(screen->errorMessage().isEmpty());
    EXPECT_EQ(screen->currentUrl(), failed);
    EXPECT_TRUE(screen->canGoBack());
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        screenshot(QStringLiteral("portal-failed"));
        EXPECT_EQ(unnamedControls(), QStringList()) << language.toStdString();
        EXPECT_EQ(textsInTheOtherScript({screen->errorDetail(), screen->displayTitle()}), QStringList())
            << language.toStdString();
    }
    click("errorAddressButton");
    ASSERT_TRUE(waitFor([this] { return object("addressDialog")->property("opened").toBool(); }));
    EXPECT_EQ(item("addressField")->property("text").toString(), failed);
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([this] { return !object("addressDialog")->property("visible").toBool(); }));
    click("backButton");
    EXPECT_TRUE(waitFor([screen] { return !screen->hasError(); }));

}

