#pragma once

#include "platform/file_dialogs.h"

#include <memory>

// The dialogs open window-modal over the active window without blocking; each completes when the user closes it.

// Opens in the user's home the first time, then in the folder the last pick came from.
class QtFilePicker final : public FilePicker {
public:
    QFuture<std::optional<QStringList>> pickFilesToOpen() override;

private:
    std::shared_ptr<QString> _lastFolder = std::make_shared<QString>();
};

class QtFileSelector final : public FileSelector {
public:
    QFuture<std::optional<QString>> pickSaveLocation(const QString &suggestedName, const FileTypeGroup &group) override;
};
