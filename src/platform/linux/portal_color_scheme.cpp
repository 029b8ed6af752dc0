/*
 * Learns the desktop's colour scheme from the settings portal and keeps it in one field. Unless
 * the environment forces a scheme, the constructor subscribes to changes and then asks for the
 * present value. The answer and the later signals both go through colorSchemeFromPortal and
 * `_set`.
 */
#include "platform/linux/portal_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString settingsInterface = u"org.freedesktop.portal.Settings"_s;
const QString appearanceGroup = u"org.freedesktop.appearance"_s;
const QString colorSchemeKey = u"color-scheme"_s;
constexpr uint prefersDark = 1;

} // namespace

// The match is exact and case-sensitive. An unset variable arrives as an empty string and forces
// nothing.
std::optional<ColorScheme> colorSchemeFromOverride(const QString &value)
{
    if (value == "dark"_L1)
        return ColorScheme::Dark;
    if (value == "light"_L1)
        return ColorScheme::Light;
    return std::nullopt;
}

ColorScheme colorSchemeFromPortal(const QVariant &value)
{
    QVariant inner = value;
    // Read wraps the value in one variant more than SettingChanged does; a depth of a few is all a portal sends.
    for (int depth = 0; depth < 4 && inner.canConvert<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    // A 1 wrapped in two variants is bare after two rounds and gives Dark; a 2 wrapped the same
    // way gives Light.
    bool isNumber = false;
    const uint number = inner.toUInt(&isNumber);
    return isNumber && number == prefersDark ? ColorScheme::Dark : ColorScheme::Light;
}

PortalColorScheme::PortalColorScheme()
{
    if (const auto forced = colorSchemeFromOverride(qEnvironmentVariable("TAVRIN_COLOR_SCHEME"))) {
        _scheme = *forced;
        // Leaving before the subscription keeps later desktop changes from replacing the forced
        // scheme.
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before the read means that a change made between the two is not missed. The slot
    // is matched by its written signature, so the text here and the declaration must change
    // together.
    bus.connect(portalService, portalPath, settingsInterface, u"SettingChanged"_s, this,
        SLOT(_onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, u"Read"_s);
    read.setArguments({ appearanceGroup, colorSchemeKey });
    // Asynchronous, so a slow or missing portal never holds the window; the theme turns dark when the answer comes.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    // The watcher is a child of this object, so an answer still pending when the object goes is
    // dropped with it.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QVariant> reply = *call;
        // An error reply leaves the scheme as it stands.
        if (!reply.isError())
            _set(colorSchemeFromPortal(reply.value()));
        call->deleteLater();
    });
}

void PortalColorScheme::_onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for its other settings too, so they are filtered out here.
    if (group == appearanceGroup && key == colorSchemeKey)
        _set(colorSchemeFromPortal(value.variant()));
}

void PortalColorScheme::_set(ColorScheme scheme)
{
    // The field starts as Light, so a first answer of Light emits nothing, while Dark does.
    if (scheme == _scheme)
        return;
    _scheme = scheme;
    Q_EMIT colorSchemeChanged();
}
