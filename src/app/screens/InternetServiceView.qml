import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtWebEngine
import Tornvale

// A web page inside the application, with back, forward, reload and (for the portal) the address dialog.
// The web view reports its events to the screen; the screen says what the web view is to do.
Page {
    id: page

    required property InternetServiceScreen screen

    background: Rectangle { color: Theme.pageBackground }

    header: AppPageBar {
        title: page.screen.displayTitle

        IconButton {
            objectName: "backButton"
            iconName: "arrow_back"
            iconColor: Theme.barForeground
            mirrorInRightToLeft: true
            enabled: page.screen.canGoBack
            tip: Texts.pageBack
            onClicked: page.screen.goBack()
        }
        IconButton {
            objectName: "forwardButton"
            iconName: "arrow_forward"
            iconColor: Theme.barForeground
            mirrorInRightToLeft: true
            enabled: page.screen.canGoForward
            tip: Texts.pageForward
            onClicked: page.screen.goForward()
        }
        IconButton {
            objectName: "reloadButton"
            iconName: "refresh"
            iconColor: Theme.barForeground
            tip: Texts.pageReload
            onClicked: page.screen.reload()
        }
        IconButton {
            objectName: "addressButton"
            visible: page.screen.allowUrlEditing
            iconName: "link"
            iconColor: Theme.barForeground
            tip: Texts.changeAddress
            onClicked: page.screen.openAddressDialog()
        }
    }

    // The web view is made once an address is known and lives on behind the error panel, so its history
    // survives a failed load.
    Loader {
        id: webLoader
        anchors.fill: parent
        active: page.screen.currentUrl.length > 0 || page.screen.hasWebView
        visible: !page.screen.hasError
        sourceComponent: webViewComponent
    }

    Component {
        id: webViewComponent

        WebEngineView {
            id: webView
            objectName: "webView"
            profile: WebViewEnvironment.profile() ?? WebEngine.defaultProfile
            settings.javascriptEnabled: true
            // Failures show the screen's own panel, never the engine's error pages.
            settings.errorPageEnabled: false
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true

            Component.onCompleted: {
                try {
                    const script = WebEngine.script()
                    script.name = "pinch_zoom_viewport"
                    script.sourceCode = page.screen.pinchZoomScript
                    script.injectionPoint = WebEngineScript.DocumentReady
                    script.worldId = WebEngineScript.MainWorld
                    script.runsOnSubFrames = false
                    webView.userScripts.insert(script)
                } catch (error) {
                    page.screen.logViewFailure("viewport zoom patch", String(error))
                }
                page.screen.webViewCreated()
                webView.url = page.screen.currentUrl
            }
            Component.onDestruction: page.screen.webViewDestroyed()

            onLoadingChanged: function(request) {
                if (request.isErrorPage)
                    return
                switch (request.status) {
                case WebEngineLoadingInfo.LoadStartedStatus:
                    page.screen.loadStarted()
                    break
                case WebEngineLoadingInfo.LoadSucceededStatus:
                    page.screen.loadStopped(request.url.toString(), webView.title, webView.canGoBack, webView.canGoForward)
                    break
                case WebEngineLoadingInfo.LoadFailedStatus:
                    // The history and the address as the failure left them: back, reload and the address
                    // dialog go on from there.
                    page.screen.loadFailedAt(request.url.toString(), webView.url.toString(), webView.canGoBack,
                                             webView.canGoForward)
                    // Chromium reports an HTTP status of the main frame as a failure in the HTTP domain; the
                    // server's own page is still shown underneath.
                    if (request.errorDomain === WebEngineLoadingInfo.HttpStatusCodeDomain)
                        page.screen.mainFrameHttpError(request.errorCode, "")
                    else
                        page.screen.mainFrameLoadFailed(request.errorString, request.errorCode)
                    break
                case WebEngineLoadingInfo.LoadStoppedStatus:
                    page.screen.loadStopped(request.url.toString(), webView.title, webView.canGoBack, webView.canGoForward)
                    break
                }
            }
            onLoadProgressChanged: page.screen.progressChanged(webView.loadProgress)
            onNavigationRequested: function(request) { request.accept() }

            Connections {
                target: page.screen
                function onReloadRequested() { webView.reload() }
                function onGoBackRequested() { webView.goBack() }
                function onGoForwardRequested() { webView.goForward() }
                function onLoadRequested(url) { webView.url = url }
                function onRunScriptRequested(script) { webView.runJavaScript(script) }
            }
        }
    }

    ProgressBar {
        anchors.top: parent.top
        width: parent.width
        height: 3
        visible: page.screen.loading && page.screen.progress > 0 && !page.screen.hasError
        from: 0
        to: 1
        value: page.screen.progress
        Material.accent: Theme.primary
        background: Rectangle { color: "#E0E0E0" }
        z: 1
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !webLoader.active && !page.screen.hasError
        running: visible
    }

    ColumnLayout {
        objectName: "errorPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: page.screen.hasError
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            color: Theme.error
            size: 56
        }
        Label {
            Layout.fillWidth: true
            text: page.screen.errorTitle
            color: Theme.text
            font.pixelSize: Math.round(18 * Theme.textScale)
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "errorText"
            Layout.fillWidth: true
            text: page.screen.errorMessage
            color: Theme.secondaryText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        // The engine's own words, for whoever helps the user.
        Label {
            objectName: "errorDetail"
            Layout.fillWidth: true
            visible: text.length > 0
            text: page.screen.errorDetail
            color: Theme.secondaryText
            opacity: 0.8
            font.pixelSize: Math.round(11 * Theme.textScale)
            wrapMode: Text.WrapAnywhere
            horizontalAlignment: Text.AlignHCenter
            LayoutMirroring.enabled: false
        }
        Button {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            text: Texts.retry
            Accessible.name: text
            highlighted: true
            icon.source: "image://icons/refresh/ffffff"
            onClicked: page.screen.reload()
        }
        Button {
            objectName: "errorAddressButton"
            Layout.alignment: Qt.AlignHCenter
            visible: page.screen.allowUrlEditing
            text: Texts.changeAddress
            Accessible.name: text
            flat: true
            icon.source: "image://icons/link/" + Theme.iconTint.toString().substring(1)
            onClicked: page.screen.openAddressDialog()
        }
    }

    Dialog {
        id: addressDialog
        Overlay.modal: ModalDim {}
        objectName: "addressDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 480, 480)
        modal: true
        title: Texts.enterSiteAddress
        // Any close but the load button answers with nothing.
        onClosed: page.screen.cancelAddressDialog()
        onOpened: {
            addressField.text = page.screen.currentUrl
            addressField.forceActiveFocus()
            addressField.selectAll()
        }

        ColumnLayout {
            width: parent.width
            Label {
                text: "URL"
                color: Theme.secondaryText
            }
            TextField {
                id: addressField
                objectName: "addressField"
                Layout.fillWidth: true
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                horizontalAlignment: TextInput.AlignLeft
                placeholderText: "https://portal.example.net/users"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                selectByMouse: true
                Accessible.name: "URL"
                onAccepted: page.screen.submitAddress(addressField.text)
            }
        }

        footer: DialogButtonBox {
            DialogButton {
                objectName: "addressCancel"
                text: Texts.cancel
                onClicked: addressDialog.close()
            }
            DialogButton {
                objectName: "addressLoad"
                text: Texts.loadPage
                onClicked: page.screen.submitAddress(addressField.text)
            }
        }
    }

    Connections {
        target: page.screen
        function onAddressDialogOpenChanged() {
            if (page.screen.addressDialogOpen)
                addressDialog.open()
            else
                addressDialog.close()
        }
    }
}
