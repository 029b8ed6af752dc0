#include "features/transfer_screen/presentation/controller/text_pages.h"
#include "features/transfer_screen/presentation/controller/transcript_model.h"
#include "features/transfer_screen/presentation/ui/line_pages_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList pagesOf(const LinePagesModel &model)
{
    QStringList pages;
    for (int row = 0; row < model.rowCount(); ++row)
        pages << model.index(row).data(LinePagesModel::PageRole).toString();
    return pages;
}

} // namespace

class TextPagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // However a line is cut, its pages put together give it back, none is longer than a page, and the transcript
    // shows exactly the first one.
    void pagesCoverTheLineAndTheChatShowsTheFirst_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<qsizetype>>("pageLengths");
        const qsizetype max = TextPages::maxLength;
        QTest::newRow("short") << u"hello"_s << QList<qsizetype> { 5 };
        QTest::newRow("exactly one page") << QString(max, u'x') << QList<qsizetype> { max };
        QTest::newRow("no spaces") << QString(2 * max + 10, u'x') << QList<qsizetype> { max, max, 10 };
        // Words stay whole: the page ends after the last space before the limit.
        QTest::newRow("words") << QString(max - 3, u'x') + u" abcdef"_s << QList<qsizetype> { max - 2, 6 };
        // A space far before the limit would leave the page mostly empty: cut at the limit instead.
        QTest::newRow("space early only") << u"x "_s + QString(max, u'y') << QList<qsizetype> { max, 2 };
        QTest::newRow("line breaks count as spaces")
            << QString(max - 1, u'x') + u"\nz"_s << QList<qsizetype> { max, 1 };
        // An emoji across the limit moves to the next page whole.
        QTest::newRow("surrogate pair at the limit")
            << QString(max - 1, u'x') + u"😀"_s + u"y"_s << QList<qsizetype> { max - 1, 3 };
    }

    void pagesCoverTheLineAndTheChatShowsTheFirst()
    {
        QFETCH(QString, line);
        QFETCH(QList<qsizetype>, pageLengths);
        LinePagesModel pages;
        pages.show(line);
        const QStringList shown = pagesOf(pages);
        QList<qsizetype> lengths;
        for (const QString &page : shown)
            lengths << page.size();
        QCOMPARE(lengths, pageLengths);
        QCOMPARE(shown.join(QString()), line);

        TranscriptModel transcript;
        transcript.append(line);
        const QModelIndex row = transcript.index(0);
        QCOMPARE(row.data(TranscriptModel::TextRole).toString(), line);
        QCOMPARE(row.data(TranscriptModel::ShownTextRole).toString(), shown.first());
        QCOMPARE(row.data(TranscriptModel::IsCutRole).toBool(), shown.size() > 1);
    }

    void showingAndClosingTellTheViewer()
    {
        LinePagesModel pages;
        QSignalSpy shownChanges(&pages, &LinePagesModel::isShownChanged);
        pages.show(QString(5000, u'x'));
        QVERIFY(pages.isShown());
        QCOMPARE(pages.rowCount(), 3);
        pages.show(u"another"_s);
        QCOMPARE(pages.rowCount(), 1);
        pages.close();
        QVERIFY(!pages.isShown());
        QCOMPARE(pages.rowCount(), 0);
        QCOMPARE(shownChanges.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TextPagesTest)
#include "test_text_pages.moc"
