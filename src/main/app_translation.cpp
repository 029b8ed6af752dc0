/*
 * Loads a translator from the resources, owned by the application once installed and deleted at
 * once when no file matches.
 */
#include "main/app_translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

void installTranslation(QCoreApplication &application, const QLocale &locale)
{
    auto *translator = new QTranslator(&application);
    if (translator->load(locale, QStringLiteral("tavrin"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
