#pragma once

class QCoreApplication;
class QLocale;

// Installs the translation for `locale`'s first language that has one (English, the sources' own language, needs
// none). Call before any user-visible text is made.
void installTranslation(QCoreApplication &application, const QLocale &locale);
