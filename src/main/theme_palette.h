#pragma once

#include "platform/color_scheme_source.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqml.h>

// The colours of one scheme. Every text colour keeps a contrast of at least 4.5:1 with each background it is drawn
// on, so both schemes stay readable.
struct ThemeColors {
    Q_GADGET
    QML_VALUE_TYPE(themeColors)
    Q_PROPERTY(QColor seed MEMBER seed CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor onAccent MEMBER onAccent CONSTANT)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor ownLine MEMBER ownLine CONSTANT)
    Q_PROPERTY(QColor border MEMBER border CONSTANT)
    Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
    Q_PROPERTY(QColor field MEMBER field CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)

public:
    static ThemeColors light();
    static ThemeColors dark();

    // The brand colour #5D6FE6; too light for text on the light page (3.9:1), so text and controls use `accent`.
    QColor seed;
    QColor accent;
    // Text on an `accent` fill.
    QColor onAccent;
    QColor pageBackground;
    QColor surface;
    // The background of this side's own lines in the chat.
    QColor ownLine;
    QColor border;
    QColor divider;
    QColor field;
    QColor text;
    QColor secondaryText;

    bool operator==(const ThemeColors &) const = default;
};

// The WCAG contrast ratio of two opaque colours, from 1 (same luminance) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// The palette that the screens draw with (the QML singleton Theme is one). Light until told otherwise.
class ThemePalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(ThemeColors colors READ colors NOTIFY darkChanged)

public:
    using QObject::QObject;

    bool dark() const { return _dark; }
    void setDark(bool dark);
    ThemeColors colors() const { return _dark ? ThemeColors::dark() : ThemeColors::light(); }

    // The Theme singleton of the engine that made `qmlObject` (a composite singleton has no type id to look it up by).
    static ThemePalette *of(QObject *qmlObject);
    // Makes `palette` follow `source`: now, and on every change until either goes.
    static void follow(ThemePalette &palette, ColorSchemeSource &source);

Q_SIGNALS:
    void darkChanged();

private:
    bool _dark = false;
};
