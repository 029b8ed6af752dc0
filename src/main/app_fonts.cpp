/*
 * Registers the font files found in the resources, then changes the application font only if the
 * family is known.
 */
#include "main/app_fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

bool useBundledInterFont()
{
    const QDir fonts(QStringLiteral(":/tavrin/fonts"));
    for (const QString &file : fonts.entryList(QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    const QString family = QStringLiteral("Inter");
    if (!QFontDatabase::hasFamily(family))
        return false;
    // Starts from the current font, so its size is kept.
    QFont font = QGuiApplication::font();
    font.setFamily(family);
    QGuiApplication::setFont(font);
    return true;
}
