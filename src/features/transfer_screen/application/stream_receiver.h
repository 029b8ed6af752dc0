#pragma once

#include "features/transfer_screen/application/part_file.h"
#include "features/transfer_screen/application/progress_meter.h"
#include "wire/frame_parser.h"

#include <QObject>

#include <functional>
#include <memory>

// Called on the worker thread before each piece of a file body is written, with its size; lets a test stand in for a
// slow disk.
using BodyWriteHook = std::function<void(qsizetype bytes)>;

// The worker-thread half of ReceiveWorker: parses the link's messages and writes file bodies as they arrive, each as a
// PartFile that takes its name only once complete. Lives on the worker thread; every slot runs there.
class StreamReceiver : public QObject {
    Q_OBJECT
public:
    StreamReceiver(const QString &temporaryDirectory, BodyWriteHook beforeBodyWrite);

public Q_SLOTS:
    // The worker's entry routine: takes one link message and handles every frame it completes, in stream order. A
    // malformed stream or an unwritable file ends the worker's thread; nothing more is reported.
    void parserEntry(const QByteArray &message);
    // Removes a file in progress, without a report.
    void abandon();

Q_SIGNALS:
    void textParsed(const QString &text);
    // A file's header arrived; its body follows.
    void fileBegun(const QString &name, qint64 size);
    // Bytes of the current file's body written so far; at most one every ProgressMeter::interval.
    void fileProgressed(qint64 bytesDone, double bytesPerSecond);
    void fileParsed(const QString &name, const QString &path);
    // One message has been handled (or dropped): `bytes` leave the backlog.
    void messageConsumed(qint64 bytes);

private:
    // False when the stream cannot go on.
    bool _handle(const Frame::Event &event);
    bool _startFile(const Frame::FileHeader &header);
    bool _finishFile();
    void _fail();

    const QString _temporaryDirectory;
    const BodyWriteHook _beforeBodyWrite;
    FrameParser _parser;
    QString _fileName;
    std::unique_ptr<PartFile> _file;
    qint64 _bytesWritten = 0;
    std::optional<ProgressMeter> _meter;
    bool _failed = false;
};
