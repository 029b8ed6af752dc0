/*
 * Checks how chat text turns into clickable rich text and which links may be opened. Two
 * table-driven tests feed strings to the link functions: one compares the exact markup, the other
 * the verdict on a URL. The last test goes through the transcript model, which adds side, time and
 * linked text to an appended line, using a clock the test controls.
 */
#include "features/transfer_screen/presentation/controller/text_links.h"
#include "features/transfer_screen/presentation/controller/transcript_model.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the expected markup for a text with at least one address. The pre-wrap style keeps line
// breaks and runs of spaces that HTML would collapse; `html` must already be escaped.
QString preWrapped(const QString &html)
{
    return u"<span style=\"white-space: pre-wrap\">"_s + html + u"</span>"_s;
}

} // namespace

class TextLinksTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressesBecomeLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        // An empty result means that no address was found and there is no rich text at all, not
        // even an escaped copy of the tags.
        QTest::newRow("no address") << u"just words, and <b>tags</b>"_s << QString();
        // The ampersand is escaped both in the href and in the visible text.
        QTest::newRow("web address") << u"see https://example.org/a?b=1&c=2 now"_s
                                     << preWrapped(u"see <a href=\"https://example.org/a?b=1&amp;c=2\">"
                                                   u"https://example.org/a?b=1&amp;c=2</a> now"_s);
        QTest::newRow("trailing full stop stays outside")
            << u"at http://example.org."_s
            << preWrapped(u"at <a href=\"http://example.org\">http://example.org</a>."_s);
        QTest::newRow("in brackets") << u"(https://example.org)"_s
                                     << preWrapped(u"(<a href=\"https://example.org\">https://example.org</a>)"_s);
        QTest::newRow("mail") << u"write to mailto:me@example.org"_s
                              << preWrapped(u"write to <a href=\"mailto:me@example.org\">mailto:me@example.org</a>"_s);
        QTest::newRow("text around is escaped, line breaks kept")
            << u"<i>a</i>\nhttps://example.org"_s
            << preWrapped(u"&lt;i&gt;a&lt;/i&gt;\n<a href=\"https://example.org\">https://example.org</a>"_s);
        // The address ends before the quote, which would otherwise close the href attribute; the
        // rest follows as escaped text.
        QTest::newRow("quote cannot break out of the link")
            << u"https://example.org/\"onclick=x"_s
            << preWrapped(u"<a href=\"https://example.org/\">https://example.org/</a>&quot;onclick=x"_s);
        QTest::newRow("two addresses") << u"http://a.example https://b.example"_s
                                       << preWrapped(u"<a href=\"http://a.example\">http://a.example</a> "
                                                     u"<a href=\"https://b.example\">https://b.example</a>"_s);
        QTest::newRow("other schemes stay text")
            << u"file:///etc/passwd javascript:alert(1) ftp://x.example"_s << QString();
        QTest::newRow("scheme alone") << u"https:// mailto:"_s << QString();
        // An address must not start in the middle of a word, here after the x.
        QTest::newRow("inside a word") << u"xhttps://example.org"_s << QString();
    }

    void addressesBecomeLinks()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(TextLinks::toRichText(text), html);
    }

    void onlyWebAndMailLinksOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("http") << u"http://example.org"_s << true;
        QTest::newRow("https, upper case") << u"HTTPS://example.org"_s << true;
        QTest::newRow("mailto") << u"mailto:me@example.org"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("relative") << u"example.org"_s << false;
    }

    void onlyWebAndMailLinksOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(TextLinks::isOpenable(QUrl(url)), openable);
    }

    void linesCarryTheirSideTimeAndLinks()
    {
        QDateTime now(QDate(2026, 3, 1), QTime(9, 5));
        // The lambda holds `now` by reference, so moving `now` between two appends gives the lines
        // different times.
        TranscriptModel transcript([&now] { return now; });
        transcript.append(u"hello https://example.org"_s, true);
        // 09:05 plus 5 h 30 min is 14:35, the time expected for the second line.
        now = now.addSecs(3600 * 5 + 60 * 30);
        transcript.append(u"hi"_s);
        const QModelIndex own = transcript.index(0);
        const QModelIndex peer = transcript.index(1);
        QVERIFY(own.data(TranscriptModel::IsOwnRole).toBool());
        QVERIFY(!peer.data(TranscriptModel::IsOwnRole).toBool());
        QCOMPARE(own.data(TranscriptModel::TimeRole).toString(), QLocale().toString(QTime(9, 5), QLocale::ShortFormat));
        QCOMPARE(
            peer.data(TranscriptModel::TimeRole).toString(), QLocale().toString(QTime(14, 35), QLocale::ShortFormat));
        QVERIFY(own.data(TranscriptModel::LinkedTextRole).toString().contains(u"<a href"_s));
        QCOMPARE(peer.data(TranscriptModel::LinkedTextRole).toString(), QString());
        // Row 2 is past the end, so its index is invalid and yields an invalid QVariant.
        QVERIFY(!transcript.index(2).data(TranscriptModel::IsOwnRole).isValid());
    }
};

QTEST_GUILESS_MAIN(TextLinksTest)
#include "test_text_links.moc"
