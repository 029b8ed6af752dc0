/*
 * Checks the wire format of transfer frames from both ends: the head builders are compared with
 * exact bytes and sizes, and FrameParser is fed whole or split messages and polled for events. A
 * frame starts with a four-byte big-endian length, then a JSON header of that many bytes; a file's
 * body follows its header. Parser tests alternate append() with next() and read NeedMoreBytes as
 * the sign that the input so far is used up.
 */
#include "support/transfer_stream_bytes.h"
#include "wire/frame_parser.h"
#include "wire/transfer_frames.h"

#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

class TestTransferFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textFrameOfHiIsByteExact()
    {
        // The JSON is 27 bytes long, hence 0x1b, and the four length bytes bring the whole frame
        // to 31.
        const FrameHead head = textFrameHead(u"hi"_s);
        QCOMPARE(head.headerLength, QByteArray::fromHex("0000001b"));
        QCOMPARE(head.header, R"({"type":"text","text":"hi"})"_ba);
        QCOMPARE(head.bytes().size(), 31);
    }

    void headerLengthCountsUtf8Bytes()
    {
        // Six two-byte letters, a space and a four-byte emoji make 17 UTF-8 bytes but only 9
        // UTF-16 units, so the header is 25 + 17 = 42 bytes. Counting QString units would give 34.
        const QString text = u"привет 👋"_s;
        const FrameHead head = textFrameHead(text);
        const qsizetype expected = QByteArray(R"({"type":"text","text":""})").size() + text.toUtf8().size();
        QCOMPARE(head.header.size(), expected);
        QVERIFY(head.header.size() > QString::fromUtf8(head.header).size());
        QCOMPARE(qFromBigEndian<quint32>(head.headerLength.constData()), quint32(expected));
    }

    // A plain literal: moc misreads \" inside a raw string and skips the class.
    void fileHeaderIsCompactAndOrdered()
    {
        QCOMPARE(fileFrameHead(u"a \"b\".txt"_s, 12).header,
            "{\"type\":\"file\",\"name\":\"a \\\"b\\\".txt\",\"size\":12}"_ba);
    }

    // The reader takes any valid JSON object, whatever its member order, spacing or extra members.
    void readerToleratesAnyObjectLayout_data()
    {
        // Column names and types must match the QFETCH calls in the test function, which runs once
        // per row.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("text");
        QTest::newRow("canonical") << R"({"type":"text","text":"x"})"_ba << u"x"_s;
        QTest::newRow("members swapped") << R"({"text":"x","type":"text"})"_ba << u"x"_s;
        QTest::newRow("spaces and newlines") << "{ \"type\" : \"text\",\n \"text\" : \"x\" }\n"_ba << u"x"_s;
        QTest::newRow("extra members") << R"({"id":7,"type":"text","meta":{"a":[1]},"text":"x"})"_ba << u"x"_s;
        QTest::newRow("escaped non-ASCII") << R"({"type":"text","text":"\u00e9\ud83d\udc4b"})"_ba << u"é👋"_s;
        QTest::newRow("a leading byte order mark is kept")
            << "{\"type\":\"text\",\"text\":\"\xEF\xBB\xBFx\"}"_ba << u"\uFEFFx"_s;
        // 00 00 01 00 announces 256 bytes, not 65,536 or 1.
        QTest::newRow("256-byte header") << R"({"type":"text","text":"x"})"_ba + QByteArray(256 - 26, ' ') << u"x"_s;
    }
    void readerToleratesAnyObjectLayout()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, text);
        FrameParser parser;
        parser.append(rawFrame(header));
        const Frame::Event event = parser.next();
        QVERIFY(std::holds_alternative<Frame::Text>(event));
        QCOMPARE(std::get<Frame::Text>(event).text, text);
        // Trailing whitespace counted in the header length must be consumed with the frame, not
        // left over as the start of another.
        QVERIFY(std::holds_alternative<Frame::NeedMoreBytes>(parser.next()));
    }

    // Body bytes are handed out as views of the message itself; only header fields are ever gathered, so the parser
    // holds one message's tail plus at most one header.
    void bodyBytesAreNeverCopied()
    {
        const QByteArray body(1 << 20, 'b');
        // The header declares 2 MiB but this message carries only the first half, so the file is
        // still open when the input runs out.
        const QByteArray message = fileFrameHead(u"big.bin"_s, body.size() * 2).bytes() + body;
        FrameParser parser;
        parser.append(message);
        QVERIFY(std::holds_alternative<Frame::FileHeader>(parser.next()));
        const Frame::Event event = parser.next();
        QVERIFY(std::holds_alternative<Frame::FileBody>(event));
        const QByteArrayView bytes = std::get<Frame::FileBody>(event).bytes;
        QCOMPARE(bytes.size(), body.size());
        // Equal addresses, not just equal content, prove that the view points into the message's
        // own buffer.
        QCOMPARE(bytes.data(), message.constData() + message.size() - body.size());
        QVERIFY(std::holds_alternative<Frame::NeedMoreBytes>(parser.next()));
        QCOMPARE(parser.bufferedBytes(), 0);

        // A header-length field split between messages is the only thing kept across them.
        parser.append(body + QByteArray::fromHex("0000"));
        QVERIFY(std::holds_alternative<Frame::FileBody>(parser.next()));
        // The end of the file is a separate event, raised once the second half completes the
        // declared size.
        QVERIFY(std::holds_alternative<Frame::FileEnd>(parser.next()));
        QVERIFY(std::holds_alternative<Frame::NeedMoreBytes>(parser.next()));
        QCOMPARE(parser.bufferedBytes(), 2);
    }

    void malformedStreamStaysMalformed()
    {
        FrameParser parser;
        // An array is valid JSON but not an object, so it is rejected as a header.
        parser.append(rawFrame("[]"_ba));
        QVERIFY(std::holds_alternative<Frame::Malformed>(parser.next()));
        // Even a well-formed frame cannot revive the parser, and its bytes are not retained.
        parser.append(textFrameHead(u"later"_s).bytes());
        QVERIFY(std::holds_alternative<Frame::Malformed>(parser.next()));
        QCOMPARE(parser.bufferedBytes(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTransferFrames)
#include "test_transfer_frames.moc"
