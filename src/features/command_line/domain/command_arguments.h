#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <variant>

// What the command line asked for, checked but not yet acted on. Pure: parsing does no I/O.

enum class ExitCode {
    Done = 0,
    // A text or file could not be sent or received; the message names it and says why.
    TransferFailed = 1,
    BadUsage = 2,
    // No peer answered to the name in time, or the peer refused the link.
    PeerNotFound = 3,
};

// `tavrin peers`: listen for a while, then list what was heard.
struct PeersCommand {
    std::chrono::milliseconds wait;
    bool json = false;

    friend bool operator==(const PeersCommand &, const PeersCommand &) = default;
};

// One thing to send, in command-line order.
struct SendItem {
    enum class Kind { Text, TextFromStandardInput, File };
    Kind kind = Kind::Text;
    QString value; // the text, or the file's path as given

    friend bool operator==(const SendItem &, const SendItem &) = default;
};

// `tavrin send`: open a link to one peer and send the items in order.
struct SendCommand {
    QString peer; // a name or host name heard on the network, or host:port
    QList<SendItem> items;
    std::chrono::milliseconds wait;
    bool json = false;

    friend bool operator==(const SendCommand &, const SendCommand &) = default;
};

// `tavrin receive`: announce ourselves and take links.
struct ReceiveCommand {
    QString directory; // empty: the downloads folder
    QStringList allowedPeers; // empty: any peer
    bool once = false;
    bool json = false;

    friend bool operator==(const ReceiveCommand &, const ReceiveCommand &) = default;
};

// Help or the version, asked for: printed on standard output, exit 0.
struct InformationRequest {
    QString text;

    friend bool operator==(const InformationRequest &, const InformationRequest &) = default;
};

// A command line that cannot be run: one sentence and where to look, on standard error, exit 2.
struct UsageError {
    QString message;

    friend bool operator==(const UsageError &, const UsageError &) = default;
};

using ParsedCommand = std::variant<PeersCommand, SendCommand, ReceiveCommand, InformationRequest, UsageError>;

// How long peers and send listen for beacons and DNS-SD answers unless told: beacons go out every second, so three
// seconds hear every live peer at least twice.
inline constexpr std::chrono::milliseconds defaultListenTime { 3000 };

// True when `arguments` (the program's, the program's name first) ask for the command line rather than the window:
// the first argument is a subcommand, --help or --version.
bool isCommandLine(const QStringList &arguments);

// Parses a command line for which isCommandLine holds. `version` is what --version prints after the name.
ParsedCommand parseCommandLine(const QStringList &arguments, const QString &version);
