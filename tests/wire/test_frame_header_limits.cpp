#include "support/transfer_stream_bytes.h"
#include "wire/frame_parser.h"
#include "wire/transfer_frames.h"

#include <QTest>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace Qt::StringLiterals;

// Every operator new of this test program is counted, so a test can see how much a call held at its peak. The JSON
// parser allocates through it; Qt's byte arrays and strings use malloc directly and are not counted.
namespace {

std::atomic<qint64> allocatedBytes { 0 };
std::atomic<qint64> peakAllocatedBytes { 0 };

void *countedAllocation(std::size_t size)
{
    void *memory = std::malloc(size == 0 ? 1 : size);
    if (!memory)
        throw std::bad_alloc();
    const qint64 now = allocatedBytes += qint64(malloc_usable_size(memory));
    qint64 peak = peakAllocatedBytes.load();
    while (now > peak && !peakAllocatedBytes.compare_exchange_weak(peak, now)) { }
    return memory;
}

void countedRelease(void *memory) noexcept
{
    if (!memory)
        return;
    allocatedBytes -= qint64(malloc_usable_size(memory));
    std::free(memory);
}

// The most bytes operator new held at once while `work` ran, beyond what it held before.
template<typename Work> qint64 peakBytesDuring(Work work)
{
    const qint64 before = allocatedBytes.load();
    peakAllocatedBytes = before;
    work();
    return peakAllocatedBytes.load() - before;
}

const QByteArray textHeaderStart = R"({"type":"text","text":"x","extra":)"_ba;

// {"type":"text","text":"x","extra":<open><item 0>,<item 1>,...<close>} with as many items as fit in `size` bytes.
template<typename Item> QByteArray wideTextHeader(char open, Item item, char close, qsizetype size)
{
    QByteArray header = textHeaderStart + open;
    header.reserve(size);
    for (int i = 0;; ++i) {
        const QByteArray next = item(i);
        if (header.size() + 1 + next.size() + 2 > size)
            break;
        if (i > 0)
            header += ',';
        header += next;
    }
    return header + close + '}';
}

QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

Frame::Event readOneHeader(const QByteArray &header)
{
    FrameParser parser;
    parser.append(rawFrame(header));
    return parser.next();
}

} // namespace

void *operator new(std::size_t size)
{
    return countedAllocation(size);
}

void *operator new[](std::size_t size)
{
    return countedAllocation(size);
}

void operator delete(void *memory) noexcept
{
    countedRelease(memory);
}

void operator delete[](void *memory) noexcept
{
    countedRelease(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    countedRelease(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    countedRelease(memory);
}

// A header is at most 16 MiB, chosen by the peer; what it may make the reader hold and how deep it may nest.
class TestFrameHeaderLimits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Nesting is counted from the header object itself; 64 levels are read, one more makes the stream malformed.
    void nestingBeyondTheLimitIsMalformed_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("63 arrays inside the header") << textHeaderStart + nested(63) + "}" << true;
        QTest::newRow("64 arrays inside the header") << textHeaderStart + nested(64) + "}" << false;
        QTest::newRow("objects and arrays, 64 in all") << R"({"type":"text","text":"x","a":)"_ba + QByteArray(31, '[')
                + R"({"b":)" + QByteArray(30, '[') + "{}" + QByteArray(30, ']') + "}" + QByteArray(31, ']')
                + "}" << true;
        QTest::newRow("16 MiB of nested arrays") << textHeaderStart + nested(8 * 1024 * 1024 - 32) + "}" << false;
        QTest::newRow("deep arrays before the members")
            << "{\"extra\":" + nested(100) + R"(,"type":"text","text":"x"})" << false;
    }

    void nestingBeyondTheLimitIsMalformed()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, accepted);
        const Frame::Event event = readOneHeader(header);
        if (accepted) {
            QVERIFY(std::holds_alternative<Frame::Text>(event));
            QCOMPARE(std::get<Frame::Text>(event).text, u"x"_s);
        } else {
            QVERIFY(std::holds_alternative<Frame::Malformed>(event));
        }
    }

    // A valid header as wide as the limit allows is read holding less than twice its size (the JSON lexer keeps the
    // text of a run of brackets as one token); read as a whole document it took 10 to 40 times its size.
    void wideHeaderIsReadWithLittleMemory_data()
    {
        QTest::addColumn<QByteArray>("header");
        const qsizetype size = qsizetype(maxHeaderLength);
        QTest::newRow("millions of empty arrays") << wideTextHeader(
            '[', [](int) { return "[]"_ba; }, ']', size);
        QTest::newRow("millions of empty objects") << wideTextHeader(
            '[', [](int) { return "{}"_ba; }, ']', size);
        QTest::newRow("millions of numbers") << wideTextHeader(
            '[', [](int) { return "0"_ba; }, ']', size);
        QTest::newRow("a million members") << wideTextHeader(
            '{', [](int i) { return '"' + QByteArray::number(i) + "\":0"; }, '}', size);
    }

    void wideHeaderIsReadWithLittleMemory()
    {
        QFETCH(QByteArray, header);
        QVERIFY(header.size() > qsizetype(maxHeaderLength) - 32);
        Frame::Event event;
        const qint64 peak = peakBytesDuring([&] { event = readOneHeader(header); });
        QVERIFY(std::holds_alternative<Frame::Text>(event));
        QCOMPARE(std::get<Frame::Text>(event).text, u"x"_s);
        qInfo(
            "a %lld-byte header held at most %lld bytes of the JSON parser", qlonglong(header.size()), qlonglong(peak));
        QVERIFY2(peak < 2 * header.size(), qPrintable(QString::number(peak)));
    }

    // What the reader keeps of a header is exactly what it reads from it: members of any size and content, the last
    // of a repeated member, integers of any range.
    void usedMembersAreReadExactly_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("text");
        const QString longText = QString(4 * 1024 * 1024, u'é') + u"👋\n\"\\"_s;
        QTest::newRow("long text") << textFrameHead(longText).header << longText;
        QTest::newRow("repeated member: the last wins") << R"({"type":"text","text":"a","text":"b"})"_ba << u"b"_s;
        QTest::newRow("member after a nested one")
            << R"({"type":"text","x":{"text":"inner","type":"file"},"text":"outer"})"_ba << u"outer"_s;
        QTest::newRow("every kind of extra value")
            << R"({"n":null,"t":true,"f":-1.5e3,"u":18446744073709551615,"type":"text","text":""})"_ba << QString();
    }

    void usedMembersAreReadExactly()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, text);
        const Frame::Event event = readOneHeader(header);
        QVERIFY(std::holds_alternative<Frame::Text>(event));
        QCOMPARE(std::get<Frame::Text>(event).text, text);
    }

    void usedMembersOfTheWrongKindAreMalformed_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("text is an array") << R"({"type":"text","text":["x"]})"_ba;
        QTest::newRow("text is an object") << R"({"type":"text","text":{}})"_ba;
        QTest::newRow("text, then a number") << R"({"type":"text","text":"x","text":1})"_ba;
        QTest::newRow("type is an array") << R"({"type":["text"],"text":"x"})"_ba;
        QTest::newRow("size is an object") << R"({"type":"file","name":"a","size":{}})"_ba;
        QTest::newRow("size is fractional") << R"({"type":"file","name":"a","size":1.0})"_ba;
        QTest::newRow("size beyond 64 bits") << R"({"type":"file","name":"a","size":18446744073709551616})"_ba;
        QTest::newRow("a number") << "7"_ba;
        QTest::newRow("a string") << R"("text")"_ba;
        QTest::newRow("an object, then more") << R"({"type":"text","text":"x"}{})"_ba;
    }

    void usedMembersOfTheWrongKindAreMalformed()
    {
        QFETCH(QByteArray, header);
        QVERIFY(std::holds_alternative<Frame::Malformed>(readOneHeader(header)));
    }
};

QTEST_GUILESS_MAIN(TestFrameHeaderLimits)
#include "test_frame_header_limits.moc"
