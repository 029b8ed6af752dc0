/*
 * Holds the colour tables of both schemes, measures the contrast of two colours and switches a
 * palette between the tables. The palette stores just the dark flag and picks its colours from it
 * on each read, so one signal covers both properties. `follow` drives the flag from the desktop's
 * scheme.
 */
#include "main/theme_palette.h"

#include <QQmlContext>
#include <QQmlExpression>

#include <algorithm>
#include <cmath>

ThemeColors ThemeColors::light()
{
    // This QColor constructor ignores the alpha byte and makes the colour opaque, so 0xRRGGBB is
    // enough.
    return {
        .seed = QColor(0x5D6FE6),
        .accent = QColor(0x4A5BD4),
        .onAccent = QColor(0xFFFFFF),
        .pageBackground = QColor(0xF4F4F6),
        .surface = QColor(0xFFFFFF),
        .ownLine = QColor(0xE3E7FC),
        .border = QColor(0xD8D8DE),
        .divider = QColor(0xE4E4E9),
        .field = QColor(0xECECF1),
        .text = QColor(0x1B1B1F),
        .secondaryText = QColor(0x5F626C),
    };
}

ThemeColors ThemeColors::dark()
{
    return {
        .seed = QColor(0x5D6FE6),
        .accent = QColor(0xAAB5FF),
        .onAccent = QColor(0x10154A),
        .pageBackground = QColor(0x121316),
        .surface = QColor(0x1E1F24),
        .ownLine = QColor(0x2F3566),
        .border = QColor(0x3A3C44),
        .divider = QColor(0x2C2E35),
        .field = QColor(0x2A2C33),
        .text = QColor(0xE6E6EA),
        .secondaryText = QColor(0xA3A6B0),
    };
}

namespace {

// Undoes the sRGB gamma of each channel, then adds the channels by weight. The weights sum to 1,
// so black gives 0 and white gives 1.
double relativeLuminance(const QColor &color)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant. White and
    // black give (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void ThemePalette::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    Q_EMIT darkChanged();
}

ThemePalette *ThemePalette::of(QObject *qmlObject)
{
    QQmlContext *context = qmlObject ? qmlContext(qmlObject) : nullptr;
    if (!context)
        return nullptr;
    // Evaluates the name as a binding in the object's own context would. If it does not resolve to
    // a ThemePalette, the cast gives null.
    QQmlExpression theme(context, qmlObject, QStringLiteral("Theme"));
    return qobject_cast<ThemePalette *>(theme.evaluate().value<QObject *>());
}

void ThemePalette::follow(ThemePalette &palette, ColorSchemeSource &source)
{
    const auto apply = [&palette, &source] { palette.setDark(source.colorScheme() == ColorScheme::Dark); };
    apply();
    // With the palette as context object, the connection ends when either side is destroyed, so
    // the captured references are not used after that.
    QObject::connect(&source, &ColorSchemeSource::colorSchemeChanged, &palette, apply);
}
