#pragma once

#include "link/peer_link.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The C++ object behind one page of the router's stack: the page's QML only draws it and forwards the user's actions.
// The router sets it up once when the page is pushed and tears it down once when the page has been popped.
class ScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the router")

public:
    using QObject::QObject;

    virtual void setUp() = 0;
    virtual void tearDown() = 0;

    // The window's title while this page is on top.
    virtual QString windowTitle() const { return QStringLiteral("Tavrin"); }

    // Offered a link that a peer opened while this page is on top; true when the page took it. Most pages take none.
    virtual bool adoptIncomingLink(const PeerLinkPtr &link, const QString &remoteAddress)
    {
        Q_UNUSED(link)
        Q_UNUSED(remoteAddress)
        return false;
    }
};
