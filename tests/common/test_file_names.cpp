/*
 * Runs three naming functions over one table: plainFileName, numberedFileName and partFileName.
 * The "rule" column selects the function, and the row's expected name is compared with what it
 * made. Lengths are counted in UTF-8 bytes, not characters, so the long rows use letters of one to
 * four bytes to show where a name is cut.
 */
#include "common/file_names.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Every name rule, row by row: what a received name stands for, numbered names, part names, and how each is made to
// fit the file system's 255 bytes.
class TestFileNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The number is used by the "numbered" rule alone; the other rows carry 0 to fill the column.
    void names_data()
    {
        QTest::addColumn<QString>("rule"); // "plain", "numbered" or "part"
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected"); // empty: not a file name

        QTest::newRow("plain: bare name") << u"plain"_s << u"a.txt"_s << 0 << u"a.txt"_s;
        QTest::newRow("plain: directories dropped") << u"plain"_s << u"dir/sub/notes.txt"_s << 0 << u"notes.txt"_s;
        QTest::newRow("plain: absolute path") << u"plain"_s << u"/tmp/x.txt"_s << 0 << u"x.txt"_s;
        QTest::newRow("plain: parent parts") << u"plain"_s << u"../../escape.txt"_s << 0 << u"escape.txt"_s;
        // On Linux only "/" separates directories, so the backslash stays in the name.
        QTest::newRow("plain: backslash is a character") << u"plain"_s << u"a\\b.txt"_s << 0 << u"a\\b.txt"_s;
        QTest::newRow("plain: hidden name") << u"plain"_s << u"x/.profile"_s << 0 << u".profile"_s;
        QTest::newRow("plain: empty") << u"plain"_s << QString() << 0 << QString();
        // Nothing follows the last "/", so no name is left. "." and ".." below are refused because
        // they stand for directories.
        QTest::newRow("plain: ending in /") << u"plain"_s << u"../"_s << 0 << QString();
        QTest::newRow("plain: .") << u"plain"_s << u"."_s << 0 << QString();
        QTest::newRow("plain: ..") << u"plain"_s << u"x/.."_s << 0 << QString();
        // The literal keeps its full length, NUL included. File system calls would end the name at
        // the NUL, so such a name is refused as a whole.
        QTest::newRow("plain: NUL") << u"plain"_s << u"a\0b"_s << 0 << QString();

        QTest::newRow("numbered: first try") << u"numbered"_s << u"photo.jpg"_s << 0 << u"photo.jpg"_s;
        QTest::newRow("numbered: extension") << u"numbered"_s << u"photo.jpg"_s << 2 << u"photo (2).jpg"_s;
        // Only the part after the last dot counts as the extension, so the number goes between
        // "tar" and "gz".
        QTest::newRow("numbered: last extension only") << u"numbered"_s << u"a.tar.gz"_s << 1 << u"a.tar (1).gz"_s;
        QTest::newRow("numbered: no extension") << u"numbered"_s << u"README"_s << 1 << u"README (1)"_s;
        // A leading dot marks a hidden file and starts no extension, so the number goes at the
        // end.
        QTest::newRow("numbered: hidden name") << u"numbered"_s << u".profile"_s << 1 << u".profile (1)"_s;
        QTest::newRow("numbered: trailing dot") << u"numbered"_s << u"notes."_s << 1 << u"notes. (1)"_s;
        QTest::newRow("numbered: dots only") << u"numbered"_s << u"..."_s << 2 << u"... (2)"_s;
        QTest::newRow("numbered: 255 bytes fit as they are")
            << u"numbered"_s << u"a"_s.repeated(251) + u".txt"_s << 0 << u"a"_s.repeated(251) + u".txt"_s;
        // " (1)" takes 4 bytes and ".txt" another 4, which leaves 247 of the 255 for the stem.
        QTest::newRow("numbered: 255 bytes give way to the number")
            << u"numbered"_s << u"a"_s.repeated(251) + u".txt"_s << 1 << u"a"_s.repeated(247) + u" (1).txt"_s;
        QTest::newRow("numbered: over 255 bytes shortened even unnumbered")
            << u"numbered"_s << u"a"_s.repeated(296) + u".txt"_s << 0 << u"a"_s.repeated(251) + u".txt"_s;
        // The name has 254 bytes and would need 258 with its number. The stem gets 247 bytes, but
        // 123 two-byte letters fill 246; half a letter is never written, so the result is 254
        // bytes long.
        QTest::newRow("numbered: two-byte letters cut whole")
            << u"numbered"_s << u"я"_s.repeated(125) + u".txt"_s << 1 << u"я"_s.repeated(123) + u" (1).txt"_s;
        // 251 bytes are left beside ".txt", and 83 signs of three bytes take 249 of them.
        QTest::newRow("numbered: three-byte signs cut whole")
            << u"numbered"_s << u"€"_s.repeated(99) + u".txt"_s << 0 << u"€"_s.repeated(83) + u".txt"_s;
        // Each emoji is two UTF-16 units and four bytes. " (10)" takes 5 bytes, leaving 246 for
        // the stem, so 61 emoji (244 bytes) fit. Cutting by units could split a surrogate pair.
        QTest::newRow("numbered: four-byte emoji cut whole")
            << u"numbered"_s << u"😀"_s.repeated(62) + u".txt"_s << 10 << u"😀"_s.repeated(61) + u" (10).txt"_s;
        QTest::newRow("numbered: long name without extension")
            << u"numbered"_s << u"a"_s.repeated(260) << 1 << u"a"_s.repeated(251) + u" (1)"_s;
        QTest::newRow("numbered: long hidden name")
            << u"numbered"_s << u"."_s + u"a"_s.repeated(260) << 2 << u"."_s + u"a"_s.repeated(250) + u" (2)"_s;
        // ".gz" and " (1)" take 7 bytes, leaving 248 for the stem. The 248 letters fill that
        // exactly, so ".tar" is what gets cut.
        QTest::newRow("numbered: long name of several dots keeps the last extension")
            << u"numbered"_s << u"a"_s.repeated(248) + u".tar.gz"_s << 1 << u"a"_s.repeated(248) + u" (1).gz"_s;
        // The number leaves 251 bytes, and the 151-byte extension is over half of that. It is then
        // treated as part of the stem: the first 251 bytes stay, 110 + 1 + 140, and the number
        // goes last.
        QTest::newRow("numbered: an extension over half the room is cut like the rest")
            << u"numbered"_s << u"a"_s.repeated(110) + u"."_s + u"b"_s.repeated(150) << 1
            << u"a"_s.repeated(110) + u"."_s + u"b"_s.repeated(140) + u" (1)"_s;
        QTest::newRow("numbered: an extension longer than the room is cut like the rest")
            << u"numbered"_s << u"a."_s + u"b"_s.repeated(300) << 1 << u"a."_s + u"b"_s.repeated(249) + u" (1)"_s;

        // A part name is a dot, the name and ".part-" with the tag. With the six-letter tag used
        // here that adds 13 bytes, which leaves 242 for the name itself.
        QTest::newRow("part: short name") << u"part"_s << u"a.txt"_s << 0 << u".a.txt.part-abc123"_s;
        QTest::newRow("part: hidden name") << u"part"_s << u".profile"_s << 0 << u"..profile.part-abc123"_s;
        QTest::newRow("part: long name without extension")
            << u"part"_s << u"a"_s.repeated(300) << 0 << u"."_s + u"a"_s.repeated(242) + u".part-abc123"_s;
        // Of those 242 bytes ".txt" takes 4, and the other 238 hold exactly 119 two-byte letters.
        QTest::newRow("part: two-byte letters cut whole") << u"part"_s << u"я"_s.repeated(125) + u".txt"_s << 0
                                                          << u"."_s + u"я"_s.repeated(119) + u".txt.part-abc123"_s;
        QTest::newRow("part: 255 bytes shortened") << u"part"_s << u"a"_s.repeated(251) + u".txt"_s << 0
                                                   << u"."_s + u"a"_s.repeated(238) + u".txt.part-abc123"_s;
    }
    void names()
    {
        QFETCH(QString, rule);
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(QString, expected);

        QString made;
        // A refused name comes back as an empty optional and is turned into an empty string, which
        // is how the table writes it.
        if (rule == "plain"_L1)
            made = plainFileName(name).value_or(QString());
        else if (rule == "numbered"_L1)
            made = numberedFileName(name, number);
        else
            made = partFileName(name, u"abc123");

        QCOMPARE(made, expected);
        // Holds for each row whatever its expected name, so a new row with a name that is too long
        // fails here even if the function returned it.
        QVERIFY(made.toUtf8().size() <= maxFileNameBytes);
    }
};

QTEST_GUILESS_MAIN(TestFileNames)
#include "test_file_names.moc"
