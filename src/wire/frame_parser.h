#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <variant>

namespace Frame {

// The parser has used up what it was given; append the next message.
struct NeedMoreBytes { };
// The stream cannot be read any further; every later call says so again.
struct Malformed { };
struct Text {
    QString text;
};
// A file frame starts. `name` is the last path component of the received name, never empty, "." or "..".
struct FileHeader {
    QString name;
    qint64 size = 0;
};
// The next bytes of the current file's body: a view into the appended message, valid until the next call to
// FrameParser::next() or append().
struct FileBody {
    QByteArrayView bytes;
};
// The current file's body is complete (right after its header when its size is 0).
struct FileEnd { };

using Event = std::variant<NeedMoreBytes, Malformed, Text, FileHeader, FileBody, FileEnd>;

} // namespace Frame

// Cuts the transfer stream into frames, whatever the message boundaries: append each message in stream order, then
// call next() until it returns NeedMoreBytes (or Malformed). Header-length fields and headers are gathered across
// messages (at most 4 + maxHeaderLength bytes); body bytes are never copied, only handed out as views. A header of an
// unknown "type" is dropped and reading goes on with the next frame. No I/O.
class FrameParser {
public:
    // Call only once next() has returned NeedMoreBytes for the previous message.
    void append(const QByteArray &message);
    Frame::Event next();

    // Bytes held: the unread tail of the current message plus a partly gathered header-length field or header.
    qsizetype bufferedBytes() const;

private:
    enum class Stage { HeaderLength, Header, Body, Malformed };

    // Moves bytes from the message into _pending until it holds `count`; true when it does.
    bool _gather(qsizetype count);
    // Each gives nothing when it has moved on to the next stage and reading can go on.
    std::optional<Frame::Event> _readHeaderLength();
    std::optional<Frame::Event> _readHeader();
    Frame::Event _readBody();
    Frame::Event _needMoreBytes();
    Frame::Event _fail();

    QByteArray _message;
    qsizetype _offset = 0;
    QByteArray _pending;
    Stage _stage = Stage::HeaderLength;
    quint32 _headerLength = 0;
    qint64 _remaining = 0;
};
