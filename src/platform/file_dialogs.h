#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

// The native dialog to pick files to open (several, any type). Nothing when the user dismissed it.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QFuture<std::optional<QStringList>> pickFilesToOpen() = 0;
};

struct FileTypeGroup {
    QString label;
    QStringList extensions;
};

// The native save dialog. Nothing when the user dismissed it.
class FileSelector {
public:
    virtual ~FileSelector() = default;
    virtual QFuture<std::optional<QString>> pickSaveLocation(const QString &suggestedName, const FileTypeGroup &group)
        = 0;
};
