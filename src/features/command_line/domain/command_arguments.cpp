/*
 * Turns the program's words into one ParsedCommand value without running anything.
 * parseCommandLine picks a branch by the first argument and hands the remaining words to
 * parsePeers, parseSend or parseReceive. Each of these declares its options on a SubcommandParser
 * and then parses. A parse error or a request for help comes back from parse() as a finished
 * answer; the checks on values and arguments come after it because they read the parsed state.
 * parseSend also walks the raw words a second time, through itemsInOrder, to recover the order of
 * texts and files.
 */
#include "features/command_line/domain/command_arguments.h"

#include <QCommandLineParser>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Upper bound for --wait, in seconds. wait() tests against it and waitError() prints it, so the
// limit and the message stay in step.
constexpr double longestWaitSeconds = 3600;

// Ends with its own line end, as the help and version texts do, because the caller prints an
// InformationRequest without adding one.
const QString overview = uR"(Usage: tavrin [FILE]...
       tavrin peers [--wait SECONDS] [--json]
       tavrin send --to PEER [--text TEXT]... [FILE]...
       tavrin receive [--dir DIR] [--from PEER]... [--once] [--json]

Sends texts and files to another machine on the local network. Without a command it
opens the window; FILEs given to it wait there until you choose a peer.
Run 'tavrin COMMAND --help' for the options of a command.
)"_s;

// Shared by peers and send, and also the key by which wait() and waitError() look the value up.
// The default shown is computed from defaultListenTime: 3000 ms reads as 3.
const QCommandLineOption waitOption(u"wait"_s,
    u"Listen this many seconds for peers (default %1)."_s.arg(defaultListenTime.count() / 1000), u"seconds"_s);

// A parser for one subcommand; long options only, so that a value can never be read as a bundle of short ones.
class SubcommandParser {
public:
    SubcommandParser(QString name, QString synopsis, QString description)
        : _name(std::move(name))
        , _synopsis(std::move(synopsis))
    {
        _parser.setApplicationDescription(description);
        // With this mode -text means the same as --text. itemsInOrder strips one or two dashes to
        // match, so the two must change together.
        _parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        _parser.addOption({ { u"h"_s, u"help"_s }, u"Show this help."_s });
    }

    void add(const QCommandLineOption &option) { _parser.addOption(option); }
    void addJson(const QString &what) { _parser.addOption({ u"json"_s, what }); }
    QCommandLineParser &parser() { return _parser; }

    // Parses the words after the subcommand's name. Gives the answer when there is nothing to run: the parse error,
    // or the help asked for.
    std::optional<ParsedCommand> parse(const QStringList &words)
    {
        // Qt's parser skips the first word as the program's name, so _name stands in that place;
        // without it the first real word would be lost. Errors are tested before help, so an
        // unknown option next to --help gives the error.
        if (!_parser.parse(QStringList { _name } + words))
            return error(_parser.errorText());
        if (_parser.isSet(u"help"_s))
            return help();
        return std::nullopt;
    }

    UsageError error(const QString &sentence) const
    {
        // Both values are filled in by one arg call, so a '%2' that the user typed and the
        // sentence quotes is left as it is.
        return { u"%1 Run 'tavrin %2 --help' for its options."_s.arg(sentence, _name) };
    }

    InformationRequest help() const
    {
        // Qt's first line names the running binary and knows no subcommands.
        QStringList lines = _parser.helpText().split(u'\n');
        lines.first() = u"Usage: tavrin %1 %2"_s.arg(_name, _synopsis);
        return { lines.join(u'\n') };
    }

    std::optional<std::chrono::milliseconds> wait() const
    {
        if (!_parser.isSet(waitOption))
            return defaultListenTime;
        bool isNumber = false;
        const double seconds = _parser.value(waitOption).toDouble(&isNumber);
        // The negated comparison also turns away NaN, for which every comparison is false;
        // infinity fails the upper bound. Nothing is returned for a bad value, and the caller then
        // answers with waitError().
        if (!isNumber || !(seconds > 0) || seconds > longestWaitSeconds)
            return std::nullopt;
        // Fractions are kept down to a millisecond: 2.5 becomes 2500 ms.
        return std::chrono::milliseconds(qint64(seconds * 1000));
    }

    UsageError waitError() const
    {
        return error(u"--wait takes a number of seconds above 0 and up to %1, not '%2'."_s.arg(longestWaitSeconds)
                         .arg(_parser.value(waitOption)));
    }

private:
    QString _name;
    QString _synopsis;
    QCommandLineParser _parser;
};

ParsedCommand parsePeers(const QStringList &words)
{
    SubcommandParser command(u"peers"_s, u"[--wait SECONDS] [--json]"_s,
        u"Listens to the peers' beacons and DNS-SD for a while, then lists each peer heard: name, host name, type, "
        u"address and port."_s);
    command.add(waitOption);
    command.addJson(u"One JSON object a line."_s);
    if (std::optional<ParsedCommand> answer = command.parse(words))
        return *answer;
    // The parser accepts stray words without complaint, so they have to be refused here.
    if (!command.parser().positionalArguments().isEmpty())
        return command.error(u"peers takes no arguments."_s);
    const auto wait = command.wait();
    if (!wait)
        return command.waitError();
    return PeersCommand { *wait, command.parser().isSet(u"json"_s) };
}

// QCommandLineParser keeps option values and positional arguments apart; what to send goes in the order given, so
// it is read off the words again. The parser has accepted them, so every option is known and has its value.
QList<SendItem> itemsInOrder(const QStringList &words)
{
    // Must name each option of send that takes a value. If one were missing, its value in the form
    // '--name value' would be taken for a file to send.
    static const QStringList optionsWithValue { u"to"_s, u"text"_s, u"wait"_s };
    QList<SendItem> items;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words.at(i);
        // A lone '-' counts as a file name here, and so does each word after '--', even one that
        // starts with a dash.
        if (optionsEnded || !word.startsWith(u'-') || word == u"-"_s) {
            items.append({ SendItem::Kind::File, word });
            continue;
        }
        if (word == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        // Traced for '--text=a=b': option is 'text=a=b', name is 'text', and the value is
        // everything after the first '=', so 'a=b'.
        const QString option = word.mid(word.startsWith(u"--"_s) ? 2 : 1);
        const QString name = option.section(u'=', 0, 0);
        const bool valueAttached = option.contains(u'=');
        QString value;
        // Stepping i over a separate value keeps it from being seen as a word of its own: '--text
        // -- x' sends the text '--' and then the file x. The values of --to and --wait are
        // consumed the same way and dropped.
        if (valueAttached)
            value = option.section(u'=', 1);
        else if (optionsWithValue.contains(name))
            value = words.value(++i);
        if (name == u"text"_s)
            items.append({ value == u"-"_s ? SendItem::Kind::TextFromStandardInput : SendItem::Kind::Text, value });
    }
    return items;
}

ParsedCommand parseSend(const QStringList &words)
{
    SubcommandParser command(u"send"_s, u"--to PEER [--text TEXT]... [FILE]..."_s,
        u"Opens a link to PEER and sends the texts and files in the order given. PEER is a name or host name heard "
        u"on the network, or host:port."_s);
    command.add({ u"to"_s, u"The peer: its name, host name or address as 'tavrin peers' lists it, or host:port."_s,
        u"peer"_s });
    command.add(
        { u"text"_s, u"A text to send; '-' reads it from standard input. May be given more than once."_s, u"text"_s });
    command.add(waitOption);
    command.addJson(u"Report each event as one JSON object a line on standard output."_s);
    // Serves the help text only; the files themselves are collected by itemsInOrder.
    command.parser().addPositionalArgument(u"FILE"_s, u"Files to send."_s, u"[FILE]..."_s);
    if (std::optional<ParsedCommand> answer = command.parse(words))
        return *answer;
    // An absent --to and an empty one both give an empty string, so one test covers them. When
    // --to is repeated, Qt returns the last value.
    const QString peer = command.parser().value(u"to"_s);
    if (peer.isEmpty())
        return command.error(u"send needs a peer: --to PEER."_s);
    const QList<SendItem> items = itemsInOrder(words);
    if (items.isEmpty())
        return command.error(u"send needs something to send: --text TEXT or a FILE."_s);
    // The comparison covers kind and value, and it matches because itemsInOrder stores '-' as the
    // value of such an item. The first read takes standard input to its end, which leaves nothing
    // for a second.
    if (items.count(SendItem { SendItem::Kind::TextFromStandardInput, u"-"_s }) > 1)
        return command.error(u"Standard input can be read for one --text only."_s);
    const auto wait = command.wait();
    if (!wait)
        return command.waitError();
    return SendCommand { peer, items, *wait, command.parser().isSet(u"json"_s) };
}

ParsedCommand parseReceive(const QStringList &words)
{
    SubcommandParser command(u"receive"_s, u"[--dir DIR] [--from PEER]... [--once] [--json]"_s,
        u"Announces this machine like the window does and takes links from peers: prints the texts on standard "
        u"output and writes the files into DIR, never over an existing file."_s);
    command.add({ u"dir"_s, u"Where received files go (default: the downloads folder)."_s, u"dir"_s });
    command.add({ u"from"_s,
        u"Take links only from this peer: an address, or a name or host name heard in its beacons. May be given "
        u"more than once."_s,
        u"peer"_s });
    command.add({ u"once"_s, u"Exit after the first link has ended."_s });
    command.addJson(u"Report each event as one JSON object a line on standard output."_s);
    if (std::optional<ParsedCommand> answer = command.parse(words))
        return *answer;
    if (!command.parser().positionalArguments().isEmpty())
        return command.error(u"receive takes no arguments; files go into --dir."_s);
    const QCommandLineParser &parser = command.parser();
    // An omitted --dir gives an empty string and an omitted --from an empty list, which
    // ReceiveCommand defines as the defaults. Whether the directory exists is not asked here,
    // since that would need I/O.
    return ReceiveCommand { parser.value(u"dir"_s), parser.values(u"from"_s), parser.isSet(u"once"_s),
        parser.isSet(u"json"_s) };
}

} // namespace

bool isCommandLine(const QStringList &arguments)
{
    static const QStringList commands { u"peers"_s, u"send"_s, u"receive"_s, u"help"_s, u"--help"_s, u"-h"_s,
        u"--version"_s };
    // The match is exact and looks at the first argument alone, so 'peers' is a command while
    // './peers' is not.
    return arguments.size() > 1 && commands.contains(arguments.at(1));
}

ParsedCommand parseCommandLine(const QStringList &arguments, const QString &version)
{
    const QString command = arguments.value(1);
    const QStringList words = arguments.mid(2);
    if (command == u"--version"_s)
        return InformationRequest { u"tavrin %1\n"_s.arg(version) };
    if (command == u"peers"_s)
        return parsePeers(words);
    if (command == u"send"_s)
        return parseSend(words);
    if (command == u"receive"_s)
        return parseReceive(words);
    // Reached by help, --help and -h, and by a missing or unknown first word, since value(1) gives
    // an empty string when there is none.
    return InformationRequest { overview };
}
