/*
 * Builds names of known UTF-8 length and judges a stored name by its properties, without repeating
 * the cutting itself.
 */
#include "support/long_file_names.h"

#include <QTest>

using namespace Qt::StringLiterals;

void addLongFileNameRows()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("243 bytes of ASCII") << u"a"_s.repeated(239) + u".txt"_s;
    QTest::newRow("255 bytes of ASCII") << u"a"_s.repeated(251) + u".txt"_s;
    QTest::newRow("300 bytes of ASCII") << u"a"_s.repeated(296) + u".txt"_s;
    // This makes 254 bytes and the emoji row 252: both fit unnumbered, but " (1)" adds four bytes
    // and forces a cut.
    QTest::newRow("two-byte letters") << u"я"_s.repeated(125) + u".txt"_s;
    QTest::newRow("three-byte signs over the limit") << u"€"_s.repeated(99) + u".txt"_s;
    QTest::newRow("four-byte emoji") << u"😀"_s.repeated(62) + u".txt"_s;
}

bool isFittedName(const QString &stored, const QString &name, int number)
{
    const QString suffix = (number == 0 ? QString() : u" (%1)"_s.arg(number)) + u".txt"_s;
    if (!stored.endsWith(suffix))
        return false;
    const QString stem = stored.chopped(suffix.size());
    const QString wholeStem = name.chopped(4);
    // The limit counts UTF-8 bytes, not QString units. Of 99 euro signs 83 fit beside ".txt",
    // giving 253 bytes, within the accepted 252 to 255.
    const qsizetype bytes = stored.toUtf8().size();
    // A cut at a whole character gives up at most 3 bytes more than needed.
    const bool cutNoMoreThanNeeded = stem == wholeStem || bytes > 255 - 4;
    return !stem.isEmpty() && wholeStem.startsWith(stem) && bytes <= 255 && cutNoMoreThanNeeded;
}
