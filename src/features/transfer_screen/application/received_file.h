#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>

// `name` with " (number)" before its extension: "photo.jpg", 2 -> "photo (2).jpg"; number 0 gives `name` itself.
QString numberedFileName(const QString &name, int number);

// One received file being written. It is always a new file: never an existing one replaced, never a link followed.
class ReceivedFile {
public:
    // Creates `name` in `directory`, or the first free numbered name when it is taken. Nothing when no file can be
    // created there. `name` must be a plain file name (no separator).
    static std::unique_ptr<ReceivedFile> create(const QString &directory, const QString &name);

    const QString &path() const { return _path; }
    bool write(QByteArrayView bytes);
    // Flushes and closes; false when any write failed.
    bool finish();

private:
    ReceivedFile() = default;

    QString _path;
    QFile _file;
};
