#pragma once

#include "platform/color_scheme_source.h"

#include <QDBusVariant>
#include <QVariant>

#include <optional>

// The scheme that the environment variable TAVRIN_COLOR_SCHEME ("light" or "dark") forces, if any.
std::optional<ColorScheme> colorSchemeFromOverride(const QString &value);

// The scheme that the desktop portal's org.freedesktop.appearance "color-scheme" value asks for: 1 prefers dark; 0 (no
// preference), 2 (prefers light) and anything else mean light. The value may come wrapped in D-Bus variants.
ColorScheme colorSchemeFromPortal(const QVariant &value);

// Follows the freedesktop settings portal on the session bus, which GNOME, KDE and most other desktops serve. Light
// until the portal answers, and for good when there is no session bus or no portal; TAVRIN_COLOR_SCHEME overrides it.
class PortalColorScheme final : public ColorSchemeSource {
    Q_OBJECT
public:
    PortalColorScheme();

    ColorScheme colorScheme() const override { return _scheme; }

private Q_SLOTS:
    void _onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void _set(ColorScheme scheme);

    ColorScheme _scheme = ColorScheme::Light;
};
