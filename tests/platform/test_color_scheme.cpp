/*
 * Checks the theme's colours and the route by which the desktop's colour scheme reaches a palette.
 * The data-driven tests take fixed inputs: colour pairs that must stay readable, and portal values
 * that must decode to a scheme. The later tests join live objects: a palette following a
 * hand-driven source, then PortalColorScheme reading a fake portal on a private session bus. The
 * tests that build a PortalColorScheme share the TAVRIN_COLOR_SCHEME environment variable, so the
 * first clears it before starting and the second sets it and clears it afterwards.
 */
#include "main/theme_palette.h"
#include "platform/linux/portal_color_scheme.h"
#include "support/private_session_bus.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A source driven by hand. Assigning scheme directly is silent, while set() emits even when the
// value is the same, and the palette test uses both.
struct FixedColorScheme final : ColorSchemeSource {
    ColorScheme colorScheme() const override { return scheme; }
    void set(ColorScheme next)
    {
        // The value is stored before the signal, because a directly connected slot that calls
        // colorScheme() would otherwise still read the old one.
        scheme = next;
        Q_EMIT colorSchemeChanged();
    }
    ColorScheme scheme = ColorScheme::Light;
};

// Puts value inside the given number of QDBusVariant layers, the innermost first. With 0 it comes
// back unchanged; wrapped(1u, 2) is a variant holding a variant holding 1.
QVariant wrapped(const QVariant &value, int times)
{
    QVariant result = value;
    for (int i = 0; i < times; ++i)
        result = QVariant::fromValue(QDBusVariant(result));
    return result;
}

// The settings portal as a desktop serves it, on a bus of the test's own: answers Read and sends SettingChanged.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        // Another group or key is answered with an empty variant, not with a D-Bus error.
        if (group != "org.freedesktop.appearance"_L1 || key != "color-scheme"_L1)
            return {};
        // One layer from wrapped() and one from the return type make two, the same shape as the
        // "as Read sends it" row in the test below.
        return QDBusVariant(wrapped(colorScheme, 1));
    }

Q_SIGNALS:
    // Carries its value in a single QDBusVariant, one layer fewer than Read. A decoder that
    // unwraps a fixed number of layers would fail on one of the two.
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

} // namespace

class ColorSchemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textKeepsItsContrastInBothSchemes_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        // std::pair deduces const char * for both names. Kept as arrays, "light" and "dark" would
        // have different lengths and the two pairs could not share one list.
        for (const auto &[name, colors] :
            { std::pair("light", ThemeColors::light()), std::pair("dark", ThemeColors::dark()) }) {
            // The init-capture copies the name because it is a structured binding, which a lambda
            // may not capture directly before C++20.
            const auto row = [&, name = name](const char *pair, const QColor &fg, const QColor &bg) {
                QTest::addRow("%s: %s", name, pair) << fg << bg;
            };
            // Each foreground is paired with the backgrounds it is tested on; the last row
            // reverses the accent's role and makes it the background.
            row("text on page", colors.text, colors.pageBackground);
            row("text on surface", colors.text, colors.surface);
            row("text on field", colors.text, colors.field);
            row("text on own line", colors.text, colors.ownLine);
            row("secondary on page", colors.secondaryText, colors.pageBackground);
            row("secondary on surface", colors.secondaryText, colors.surface);
            row("secondary on field", colors.secondaryText, colors.field);
            row("accent on page", colors.accent, colors.pageBackground);
            row("accent on surface", colors.accent, colors.surface);
            row("accent on own line", colors.accent, colors.ownLine);
            row("on-accent on accent", colors.onAccent, colors.accent);
        }
    }

    void textKeepsItsContrastInBothSchemes()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        const double ratio = contrastRatio(foreground, background);
        // 4.5:1 is the WCAG AA minimum for text of normal size, and a ratio of exactly 4.5 passes.
        // The message gives both colours and the ratio, since the row name alone does not show how
        // far off a pair is.
        QVERIFY2(ratio >= 4.5, qPrintable(u"%1 on %2: %3:1"_s.arg(foreground.name(), background.name()).arg(ratio)));
    }

    void contrastRatioMatchesKnownPairs()
    {
        // Ratios are scaled by 100 and rounded so that two decimals are compared as integers:
        // black on white is 21.00, hence 2100.
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
        // This grey on white gives about 4.54, just above the 4.5 limit used above, so a small
        // error in the formula near the limit shows up here.
        QCOMPARE(qRound(contrastRatio(QColor(0x767676), Qt::white) * 100), 454);
    }

    void portalValuesMapToSchemes_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ColorScheme>("scheme");
        // The same number 1 comes bare, in two layers and in one layer, and must give Dark each
        // time.
        QTest::newRow("prefers dark") << QVariant(1u) << ColorScheme::Dark;
        QTest::newRow("prefers dark, as Read sends it") << wrapped(1u, 2) << ColorScheme::Dark;
        QTest::newRow("prefers dark, as SettingChanged sends it") << wrapped(1u, 1) << ColorScheme::Dark;
        QTest::newRow("no preference") << wrapped(0u, 2) << ColorScheme::Light;
        QTest::newRow("prefers light") << QVariant(2u) << ColorScheme::Light;
        // Anything but the number 1 must give Light: an unlisted number, a string that happens to
        // say "dark", and an invalid QVariant.
        QTest::newRow("unknown number") << QVariant(7u) << ColorScheme::Light;
        QTest::newRow("text") << QVariant(u"dark"_s) << ColorScheme::Light;
        QTest::newRow("nothing") << QVariant() << ColorScheme::Light;
    }

    void portalValuesMapToSchemes()
    {
        QFETCH(QVariant, value);
        QFETCH(ColorScheme, scheme);
        QCOMPARE(colorSchemeFromPortal(value), scheme);
    }

    void overrideNamesOnlyTheTwoSchemes()
    {
        QCOMPARE(colorSchemeFromOverride(u"dark"_s), std::optional(ColorScheme::Dark));
        QCOMPARE(colorSchemeFromOverride(u"light"_s), std::optional(ColorScheme::Light));
        // A null string and a differently capitalised name both give no override, so the match is
        // case-sensitive and a miss is kept apart from Light.
        QVERIFY(!colorSchemeFromOverride(QString()));
        QVERIFY(!colorSchemeFromOverride(u"Dark"_s));
    }

    void paletteFollowsTheSource()
    {
        FixedColorScheme source;
        // Set without a signal and before follow(), so the dark palette checked below can come
        // only from follow() reading the current value.
        source.scheme = ColorScheme::Dark;
        ThemePalette palette;
        ThemePalette::follow(palette, source);
        QVERIFY(palette.dark());
        QCOMPARE(palette.colors(), ThemeColors::dark());
        // Attached after the palette has turned dark, so the first switch is not counted.
        QSignalSpy changes(&palette, &ThemePalette::darkChanged);
        source.set(ColorScheme::Light);
        QVERIFY(!palette.dark());
        QCOMPARE(palette.colors(), ThemeColors::light());
        // The source emits again with the same value. The count stays at 1 because the palette
        // must report a change of its own state, not each signal it receives.
        source.set(ColorScheme::Light);
        QCOMPARE(changes.size(), 1);
    }

    // A real session bus with the portal on it: the scheme is read at start and followed when the desktop changes it.
    void portalSchemeIsReadAtStartAndFollowed()
    {
        const PrivateSessionBus bus;
        const QString address = bus.address();
        QVERIFY(!address.isEmpty());
        // An override inherited from the environment would take precedence over the portal and
        // make this test depend on who runs it.
        qunsetenv("TAVRIN_COLOR_SCHEME");
        {
            // The inner block ends the life of this handle, the portal and the scheme before the
            // named connection is dropped below.
            QDBusConnection desktop = QDBusConnection::connectToBus(address, u"desktop"_s);
            FakeSettingsPortal portal;
            portal.colorScheme = 1;
            QVERIFY(desktop.registerService(u"org.freedesktop.portal.Desktop"_s));
            QVERIFY(desktop.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));

            PortalColorScheme scheme;
            // Light holds until the portal's answer arrives. The fake portal lives on this thread,
            // so the answer needs the event loop that QTRY_COMPARE runs.
            QCOMPARE(scheme.colorScheme(), ColorScheme::Light);
            QTRY_COMPARE(scheme.colorScheme(), ColorScheme::Dark);

            QSignalSpy changes(&scheme, &ColorSchemeSource::colorSchemeChanged);
            // A different key in the same group, sent first. Signals from one connection arrive in
            // order, so it has been handled by the time the scheme turns Light, and the count of 1
            // shows that it was ignored.
            Q_EMIT portal.SettingChanged(u"org.freedesktop.appearance"_s, u"accent-color"_s, QDBusVariant(1u));
            Q_EMIT portal.SettingChanged(u"org.freedesktop.appearance"_s, u"color-scheme"_s, QDBusVariant(2u));
            QTRY_COMPARE(scheme.colorScheme(), ColorScheme::Light);
            QCOMPARE(changes.size(), 1);
        }
        QDBusConnection::disconnectFromBus(u"desktop"_s);
    }

    void overrideWinsOverThePortal()
    {
        qputenv("TAVRIN_COLOR_SCHEME", "dark");
        PortalColorScheme scheme;
        // Compared without running the event loop: the override must hold as soon as the object is
        // built, where the test above still sees Light.
        QCOMPARE(scheme.colorScheme(), ColorScheme::Dark);
        qunsetenv("TAVRIN_COLOR_SCHEME");
    }
};

// QCoreApplication is enough here: the D-Bus test needs an event loop but no display.
QTEST_GUILESS_MAIN(ColorSchemeTest)
#include "test_color_scheme.moc"
