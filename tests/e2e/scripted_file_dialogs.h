#pragma once

#include "di/service_registry.h"
#include "platform/file_dialogs.h"

#include <QList>
#include <QPromise>

#include <memory>

// What the test says the user does in the next file dialog: the files picked (one path for a save dialog), or
// nothing when the dialog is dismissed. Answers go to dialogs in order; a dialog that opens before its answer was
// given waits for it, as a real dialog waits for the user.
class ScriptedDialogAnswers {
public:
    using Answer = std::optional<QStringList>;

    void give(Answer answer);
    QFuture<Answer> next();
    int openedDialogs() const { return _opened; }

private:
    QList<Answer> _given;
    QList<std::shared_ptr<QPromise<Answer>>> _waiting;
    int _opened = 0;
};

class ScriptedFilePicker final : public FilePicker {
public:
    explicit ScriptedFilePicker(ScriptedDialogAnswers &answers)
        : _answers(answers)
    { }
    QFuture<std::optional<QStringList>> pickFilesToOpen() override;

private:
    ScriptedDialogAnswers &_answers;
};

class ScriptedFileSelector final : public FileSelector {
public:
    explicit ScriptedFileSelector(ScriptedDialogAnswers &answers)
        : _answers(answers)
    { }
    QFuture<std::optional<QString>> pickSaveLocation(const QString &suggestedName, const FileTypeGroup &group) override;

private:
    ScriptedDialogAnswers &_answers;
};

// Puts both scripted dialogs in place of the real ones; `answers` must outlive the registry's instances.
void registerScriptedDialogs(ServiceRegistry &registry, ScriptedDialogAnswers &answers);
