pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tavrin

// The root of the window: the theme, and a stack view that mirrors the router's stack of pages.
Page {
    id: root

    // Set by the embedding code, which then starts the router.
    property AppRouter router

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent
    Material.primary: Theme.accent
    Material.background: Theme.pageBackground
    Material.foreground: Theme.text
    font.family: Theme.fontFamily

    StackView {
        id: stack

        objectName: "stack"
        anchors.fill: parent
    }

    Component {
        id: discoveryPage

        DiscoveryScreen {}
    }

    Component {
        id: transferPage

        TransferScreen {}
    }

    Connections {
        function onPagePushed(routeName: string, page: ScreenState): void {
            stack.push(routeName === "TransferRoute" ? transferPage : discoveryPage, {
                "screenState": page
            });
        }

        // The page's state is torn down at once, so its view goes at once too rather than after a transition.
        function onPagePopped(): void {
            stack.pop(StackView.Immediate);
        }

        target: root.router
    }
}
