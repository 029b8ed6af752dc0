/*
 * Checks which translation installTranslation picks for a given locale. Each row calls it on the
 * running application, looks up one text and compares the wording. The rows share that
 * application, so cleanup() removes the translators after each of them.
 */
#include "main/app_translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <QTranslator>

using namespace Qt::StringLiterals;

// The compiled translations are found in the library's resources and chosen by the desktop's language.
class TranslationLoadingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

    void theLanguageChoosesTheTranslation_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Russian") << u"ru_RU"_s << u"Показать ещё"_s;
        QTest::newRow("Russian, another country") << u"ru_UA"_s << u"Показать ещё"_s;
        QTest::newRow("English") << u"en_GB"_s << u"Show more"_s;
        QTest::newRow("a language without a translation") << u"de_DE"_s << u"Show more"_s;
    }

    void theLanguageChoosesTheTranslation()
    {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        installTranslation(*QCoreApplication::instance(), QLocale(locale));
        // Without a matching translator, translate() returns its source text, so "Show more" is
        // the fallback and only the Russian rows prove that something was loaded.
        QCOMPARE(QCoreApplication::translate("ChatTab", "Show more"), shown);
    }
};

QTEST_GUILESS_MAIN(TranslationLoadingTest)
#include "test_translation_loading.moc"
