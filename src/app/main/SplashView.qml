import QtQuick
import QtQuick.Controls
import Tornvale

// The start screen: the logo and a spinner while the automatic log-in runs.
Page {
    id: page

    required property SplashScreen screen

    background: Rectangle { color: Theme.pageBackground }

    Column {
        anchors.centerIn: parent
        spacing: 24

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            sourceSize: Qt.size(240, 240)
            source: Theme.dark ? "qrc:/assets/images/logos/logo_dark.png" : "qrc:/assets/images/logos/logo.png"
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
            Accessible.name: "Tornvale"
        }

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
    }
}
