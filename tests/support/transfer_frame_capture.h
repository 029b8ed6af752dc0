#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class PeerLink;

// Reads the frames that arrive on a link without keeping file bodies: each frame is its header and the size and
// SHA-256 of its body. Lets a test check what a sender put on the wire, message by message.
class TransferFrameCapture : public QObject {
    Q_OBJECT
public:
    struct Frame {
        nlohmann::json header;
        qint64 bodySize = 0;
        QByteArray bodySha256;

        // A string member of the header, as text.
        QString field(const char *key) const { return QString::fromStdString(header.at(key).get<std::string>()); }
    };

    explicit TransferFrameCapture(PeerLink &link);

    QList<Frame> frames;
    QList<QByteArray> firstMessages; // the first few messages as they came, for exact checks
    int messageCount = 0;
    qint64 byteCount = 0;

private:
    void _take(const QByteArray &message);

    QByteArray _buffer;
    std::optional<Frame> _current;
    qint64 _remaining = 0;
    QCryptographicHash _hash { QCryptographicHash::Sha256 };
};

// SHA-256 of a file's bytes, read in blocks.
QByteArray fileSha256(const QString &path);
// Writes `size` bytes of a repeating pattern seeded by `seed` to `path`.
void writePatternFile(const QString &path, qint64 size, int seed = 0);
