/*
 * Checks the command line's pure pieces: choosing between window and command line, parsing a
 * command, matching a peer name, splitting host and port, and drawing the progress line. Each slot
 * is paired with a _data slot of the same name, which fills a table; Qt Test then runs the slot
 * once per row and QFETCH reads the columns by name. Rows share nothing, so they can be added or
 * reordered freely. The arguments start with the program name, as they do in a running program.
 */
#include "features/command_line/domain/command_arguments.h"
#include "features/command_line/domain/heard_peer.h"
#include "features/command_line/presentation/send_reporter.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Qt Test stores column values by meta type, so these two types have to be declared before
// addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(ParsedCommand)
Q_DECLARE_METATYPE(std::optional<LinkEndpoint>)

namespace {

// Splits at spaces with no quoting rules, so a row cannot express an argument that contains a
// space or is empty. Runs of spaces count as one.
QStringList words(const QString &line)
{
    return line.split(u' ', Qt::SkipEmptyParts);
}

// An item whose value is the text itself. Text read from standard input has a kind of its own and
// is spelled out in its row.
SendItem text(const QString &value)
{
    return { SendItem::Kind::Text, value };
}

// An item whose value is a path. The tests compare the path as a string, so the file need not
// exist.
SendItem file(const QString &path)
{
    return { SendItem::Kind::File, path };
}

} // namespace

class TestCommandArguments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The word right after the program name decides: a subcommand, --help or --version means the
    // command line, and the other rows, with files or a Qt option there, open the window.
    void windowOrCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("commandLine");
        QTest::newRow("no arguments: the window") << words(u"tavrin"_s) << false;
        QTest::newRow("files: the window, files waiting") << words(u"tavrin photo.jpg notes.txt"_s) << false;
        QTest::newRow("a Qt option: the window") << words(u"tavrin -platform offscreen"_s) << false;
        QTest::newRow("peers") << words(u"tavrin peers"_s) << true;
        QTest::newRow("send") << words(u"tavrin send --to alpha x"_s) << true;
        QTest::newRow("receive") << words(u"tavrin receive"_s) << true;
        QTest::newRow("help") << words(u"tavrin --help"_s) << true;
        QTest::newRow("version") << words(u"tavrin --version"_s) << true;
        // "send" stands second here, after a.txt, so it is taken as one more file for the window.
        QTest::newRow("a subcommand after a file is a file") << words(u"tavrin a.txt send"_s) << false;
    }

    void windowOrCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, commandLine);
        QCOMPARE(isCommandLine(arguments), commandLine);
    }

    // A UsageError row holds the start of the expected message; an InformationRequest row the start of the text.
    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ParsedCommand>("expected");

        // Without --wait a command waits 3000 ms, and without --json the flag stays false. The
        // send rows below expect the same defaults.
        QTest::newRow("peers: defaults") << words(u"tavrin peers"_s) << ParsedCommand(PeersCommand { 3000ms, false });
        // The wait is typed in seconds and kept in milliseconds, so fractions count: 0.5 becomes
        // 500 ms.
        QTest::newRow("peers: fractional wait, json")
            << words(u"tavrin peers --wait 0.5 --json"_s) << ParsedCommand(PeersCommand { 500ms, true });
        // Zero is refused with the same message as a word that is not a number, so a wait has to
        // be a number above zero.
        QTest::newRow("peers: zero wait")
            << words(u"tavrin peers --wait 0"_s) << ParsedCommand(UsageError { u"--wait takes"_s });
        QTest::newRow("peers: wait not a number")
            << words(u"tavrin peers --wait soon"_s) << ParsedCommand(UsageError { u"--wait takes"_s });
        QTest::newRow("peers: wait without value")
            << words(u"tavrin peers --wait"_s) << ParsedCommand(UsageError { u"Missing value after '--wait'."_s });
        QTest::newRow("peers: an argument")
            << words(u"tavrin peers alpha"_s) << ParsedCommand(UsageError { u"peers takes no arguments."_s });

        // Texts and files form one list in typed order, not one list per kind: one, a.txt, two,
        // b.txt. Both spellings, "--text one" and "--text=two", give the same kind of item.
        QTest::newRow("send: texts and files in the order given")
            << words(u"tavrin send --to alpha --text one a.txt --text=two b.txt"_s)
            << ParsedCommand(SendCommand {
                   u"alpha"_s, { text(u"one"_s), file(u"a.txt"_s), text(u"two"_s), file(u"b.txt"_s) }, 3000ms, false });
        // The first --json is the flag and sets the last field to true. The second follows --text
        // and is therefore its value, so it becomes a text item. Options may also stand between or
        // after files, and --wait 2 gives 2000 ms.
        QTest::newRow("send: options between files, a value that looks like an option")
            << words(u"tavrin send a.txt --wait 2 --to 10.0.0.5:4000 --json --text --json"_s)
            << ParsedCommand(SendCommand { u"10.0.0.5:4000"_s, { file(u"a.txt"_s), text(u"--json"_s) }, 2000ms, true });
        // Past the "--" both words lose their special meaning: "--text" takes no value and "-" is
        // a file name, not standard input.
        QTest::newRow("send: after --, everything is a file")
            << words(u"tavrin send --to alpha -- --text -"_s)
            << ParsedCommand(SendCommand { u"alpha"_s, { file(u"--text"_s), file(u"-"_s) }, 3000ms, false });
        // A lone "-" changes the kind of the item, while its value stays "-". Nothing is read
        // while parsing.
        QTest::newRow("send: text from standard input")
            << words(u"tavrin send --to alpha --text -"_s)
            << ParsedCommand(
                   SendCommand { u"alpha"_s, { { SendItem::Kind::TextFromStandardInput, u"-"_s } }, 3000ms, false });
        // The first read would use standard input up to its end and leave nothing for a second, so
        // the parser refuses the pair.
        QTest::newRow("send: standard input twice") << words(u"tavrin send --to alpha --text - --text -"_s)
                                                    << ParsedCommand(UsageError { u"Standard input can be read"_s });
        QTest::newRow("send: no peer") << words(u"tavrin send a.txt"_s)
                                       << ParsedCommand(UsageError { u"send needs a peer"_s });
        QTest::newRow("send: nothing to send")
            << words(u"tavrin send --to alpha"_s) << ParsedCommand(UsageError { u"send needs something to send"_s });
        // The message names the option without its leading dashes.
        QTest::newRow("send: unknown option") << words(u"tavrin send --to alpha --fast a.txt"_s)
                                              << ParsedCommand(UsageError { u"Unknown option 'fast'."_s });

        // No --dir leaves the directory empty and no --from leaves the list of peers empty; the
        // parser fills in neither.
        QTest::newRow("receive: defaults")
            << words(u"tavrin receive"_s) << ParsedCommand(ReceiveCommand { QString(), {}, false, false });
        // --from may be repeated, and its values are gathered in the order given.
        QTest::newRow("receive: everything")
            << words(u"tavrin receive --dir in --from alpha --from 10.0.0.5 --once --json"_s)
            << ParsedCommand(ReceiveCommand { u"in"_s, { u"alpha"_s, u"10.0.0.5"_s }, true, true });
        QTest::newRow("receive: an argument")
            << words(u"tavrin receive in"_s) << ParsedCommand(UsageError { u"receive takes no arguments"_s });

        // The number comes from the version that parses() hands to the parser, so the two must be
        // changed together.
        QTest::newRow("version") << words(u"tavrin --version"_s)
                                 << ParsedCommand(InformationRequest { u"tavrin 1.2.3\n"_s });
        QTest::newRow("help: every command")
            << words(u"tavrin --help"_s) << ParsedCommand(InformationRequest { u"Usage: tavrin [FILE]...\n"_s });
        QTest::newRow("help: one command, named as typed")
            << words(u"tavrin send --help"_s)
            << ParsedCommand(InformationRequest { u"Usage: tavrin send --to PEER [--text TEXT]... [FILE]...\n"_s });
        // The missing value is found although --help comes first, so a malformed line is reported
        // as an error instead of showing the help.
        QTest::newRow("a missing value fails even beside --help") << words(
            u"tavrin receive --help --dir"_s) << ParsedCommand(UsageError { u"Missing value after '--dir'."_s });
    }

    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ParsedCommand, expected);
        const ParsedCommand parsed = parseCommandLine(arguments, u"1.2.3"_s);
        // Comparing the alternatives first keeps the std::get calls below from throwing: on a
        // mismatch QCOMPARE leaves the function and the row fails with both indexes shown.
        QCOMPARE(parsed.index(), expected.index());
        if (const auto *error = std::get_if<UsageError>(&expected)) {
            const QString message = std::get<UsageError>(parsed).message;
            QVERIFY2(message.startsWith(error->message), qPrintable(message));
            // Whatever the error, its message must also point the user to --help. This holds for
            // each UsageError row without being written in the table.
            QVERIFY2(message.contains(u"--help"_s), qPrintable(message));
        } else if (const auto *information = std::get_if<InformationRequest>(&expected)) {
            const QString shown = std::get<InformationRequest>(parsed).text;
            QVERIFY2(shown.startsWith(information->text), qPrintable(shown));
        } else {
            // The remaining alternatives are commands, compared field by field through their
            // equality, so a wrong default fails here too.
            QVERIFY(parsed == expected);
        }
    }

    // A peer answers to its whole name, host name or address, with case ignored for names and
    // ".local" allowed after the host name.
    void peerNames_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("answers");
        QTest::newRow("its name, any case") << u"thinkpad x1"_s << true;
        QTest::newRow("its host name") << u"alpha"_s << true;
        QTest::newRow("its host name with .local") << u"ALPHA.local"_s << true;
        QTest::newRow("its address") << u"198.51.100.11"_s << true;
        // A partial match would let one word fit several peers, so the start of a name is not
        // enough.
        QTest::newRow("a part of its name") << u"thinkpad"_s << false;
        // An empty wish matches no peer.
        QTest::newRow("nothing") << QString() << false;
    }

    void peerNames()
    {
        QFETCH(QString, wanted);
        QFETCH(bool, answers);
        const HeardPeer peer { u"ThinkPad X1"_s, u"alpha"_s, u"ПК"_s, u"198.51.100.11"_s, 41000 };
        QCOMPARE(peer.answersTo(wanted), answers);
    }

    // An endpoint needs both a host and a port from 1 to 65535; otherwise the result is an empty
    // optional, which tells the caller that the text is not an endpoint.
    void linkEndpoints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<LinkEndpoint>>("endpoint");
        QTest::newRow("address and port")
            << u"198.51.100.12:41000"_s << std::optional(LinkEndpoint { u"198.51.100.12"_s, 41000 });
        QTest::newRow("host name and port") << u"beta.local:1"_s << std::optional(LinkEndpoint { u"beta.local"_s, 1 });
        QTest::newRow("a bare name") << u"beta"_s << std::optional<LinkEndpoint>();
        QTest::newRow("port 0") << u"beta:0"_s << std::optional<LinkEndpoint>();
        // 65536 is one past the largest 16-bit port. A conversion that wrapped around would turn
        // it into 0.
        QTest::newRow("port too large") << u"beta:65536"_s << std::optional<LinkEndpoint>();
        QTest::newRow("no host") << u":4000"_s << std::optional<LinkEndpoint>();
        // A colon alone does not make an endpoint: "peer" is not a number, so the text is left to
        // be used as a name.
        QTest::newRow("a name with a colon") << u"my:peer"_s << std::optional<LinkEndpoint>();
    }

    void linkEndpoints()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<LinkEndpoint>, endpoint);
        QCOMPARE(parseLinkEndpoint(text), endpoint);
    }

    void progressLine_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("bytesPerSecond");
        QTest::addColumn<QString>("line");
        // 250 MB of 1000 MB is 25%, so 3 of the 12 cells are filled. The 750 MB left at 50 MB/s
        // take 15 seconds.
        QTest::newRow("under way") << qint64(250'000'000) << qint64(1'000'000'000) << 50e6
                                   << u" 25% [###.........] 50.0 MB/s, 0:15 left"_s;
        // With a speed of 0 the time left cannot be worked out by division, so dashes take its
        // place.
        QTest::newRow("no speed yet") << qint64(0) << qint64(100) << 0.0 << u"  0% [............] 0 B/s, -:-- left"_s;
        // 4,000,000,000 bytes at 100,000 a second take 40,000 seconds: 11 hours, 6 minutes and 40
        // seconds. The hours field appears only when it is needed, as the rows above show.
        QTest::newRow("hours left") << qint64(0) << qint64(4'000'000'000) << 1e5
                                    << u"  0% [............] 100.0 kB/s, 11:06:40 left"_s;
        QTest::newRow("done") << qint64(7) << qint64(7) << 7.0 << u"100% [############] 7 B/s, 0:00 left"_s;
    }

    void progressLine()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(double, bytesPerSecond);
        QFETCH(QString, line);
        // 12 is the number of cells between the brackets; the expected lines are drawn for that
        // width.
        QCOMPARE(progressBar(sent, total, bytesPerSecond, 12), line);
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCommandArguments)
#include "test_command_arguments.moc"
