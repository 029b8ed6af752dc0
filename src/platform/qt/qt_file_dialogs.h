#pragma once

#include "platform/file_dialogs.h"

// The dialogs open window-modal over the active window without blocking; each completes when the user closes it.

class QtFilePicker final : public FilePicker {
public:
    QFuture<std::optional<QStringList>> pickFilesToOpen() override;
};

class QtFileSelector final : public FileSelector {
public:
    QFuture<std::optional<QString>> pickSaveLocation(const QString &suggestedName, const FileTypeGroup &group) override;
};
