/*
 * Turns the parser's events into signals and file writes, one message at a time. A file goes
 * through _startFile, its body writes and _finishFile, which share the part file, the meter and
 * the byte count. A false return from any of them leads to _fail, which drops the part file and
 * quits the thread's event loop.
 */
#include "features/transfer_screen/application/stream_receiver.h"

#include "common/logging.h"

#include <QThread>

StreamReceiver::StreamReceiver(const QString &temporaryDirectory, BodyWriteHook beforeBodyWrite)
    : _temporaryDirectory(temporaryDirectory)
    , _beforeBodyWrite(std::move(beforeBodyWrite))
{ }

void StreamReceiver::parserEntry(const QByteArray &message)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A stop from the UI thread takes effect between two frame events, not only between messages; whatever is left
    // then is dropped.
    const auto stopRequested = [] { return QThread::currentThread()->isInterruptionRequested(); };
    if (!_failed && !stopRequested()) {
        _parser.append(message);
        while (!stopRequested()) {
            Frame::Event event = _parser.next();
            if (std::holds_alternative<Frame::NeedMoreBytes>(event))
                break;
            if (!_handle(event)) {
                _fail();
                break;
            }
        }
    }
    // Comes last, so the credit for a message returns only after its frames were handled.
    Q_EMIT messageConsumed(message.size());
}

void StreamReceiver::abandon()
{
    Q_ASSERT(QThread::currentThread() == thread());
    _file.reset();
}

bool StreamReceiver::_handle(const Frame::Event &event)
{
    if (const auto *text = std::get_if<Frame::Text>(&event)) {
        Q_EMIT textParsed(text->text);
        return true;
    }
    if (const auto *header = std::get_if<Frame::FileHeader>(&event))
        return _startFile(*header);
    if (const auto *body = std::get_if<Frame::FileBody>(&event)) {
        if (_beforeBodyWrite)
            _beforeBodyWrite(body->bytes.size());
        // Relies on the parser giving a header before any body, since _startFile sets both _file
        // and _meter.
        if (!_file->write(body->bytes))
            return false;
        _bytesWritten += body->bytes.size();
        if (_meter->advance(_bytesWritten))
            Q_EMIT fileProgressed(_bytesWritten, _meter->bytesPerSecond());
        return true;
    }
    if (std::holds_alternative<Frame::FileEnd>(event))
        return _finishFile();
    return false;
}

bool StreamReceiver::_startFile(const Frame::FileHeader &header)
{
    _fileName = header.name;
    _file = PartFile::create(_temporaryDirectory, header.name);
    if (!_file)
        return false;
    _bytesWritten = 0;
    _meter.emplace();
    // Uses up the meter's first call, which always returns true, and starts the rate at 0 bytes: 1
    // MiB written after 200 ms then reports 5 MiB a second.
    _meter->advance(0);
    Q_EMIT fileBegun(header.name, header.size);
    return true;
}

bool StreamReceiver::_finishFile()
{
    // The temporary directory keeps nothing across a crash anyway, so flushing is enough; no sync to storage.
    const std::optional<QString> path = _file->place(ExistingTarget::Keep, Durability::Flushed);
    // Removes the part file if placing failed; a placed file stays.
    _file.reset();
    if (path)
        Q_EMIT fileParsed(_fileName, *path);
    return path.has_value();
}

void StreamReceiver::_fail()
{
    // Messages already queued may still run before the loop ends; this makes parserEntry drop
    // them.
    _failed = true;
    abandon();
    qCDebug(lcTransfer) << "malformed transfer stream or unwritable file; the receive worker ends";
    QThread::currentThread()->quit();
}
