/*
 * Pairs scripted answers with file dialogs through two queues: _given holds answers that came
 * first, _waiting dialogs that did. give and next each look into the other's queue before adding
 * to their own, so at most one of them has entries.
 */
#include "scripted_file_dialogs.h"

void ScriptedDialogAnswers::give(Answer answer)
{
    if (_waiting.isEmpty()) {
        _given.append(std::move(answer));
        return;
    }
    // Taken off the queue before it is finished, because finishing can run code that opens the
    // next dialog.
    const std::shared_ptr<QPromise<Answer>> dialog = _waiting.takeFirst();
    dialog->addResult(std::move(answer));
    dialog->finish();
}

QFuture<ScriptedDialogAnswers::Answer> ScriptedDialogAnswers::next()
{
    ++_opened;
    // An unfinished promise must stay alive in _waiting, since destroying it would cancel its
    // future.
    auto dialog = std::make_shared<QPromise<Answer>>();
    dialog->start();
    if (_given.isEmpty()) {
        _waiting.append(dialog);
        return dialog->future();
    }
    dialog->addResult(_given.takeFirst());
    dialog->finish();
    return dialog->future();
}

QFuture<std::optional<QStringList>> ScriptedFilePicker::pickFilesToOpen()
{
    return _answers.next();
}

QFuture<std::optional<QString>> ScriptedFileSelector::pickSaveLocation(const QString &, const FileTypeGroup &)
{
    return _answers.next().then([](const ScriptedDialogAnswers::Answer &answer) -> std::optional<QString> {
        if (!answer || answer->isEmpty())
            return std::nullopt;
        return answer->first();
    });
}

void registerScriptedDialogs(ServiceRegistry &registry, ScriptedDialogAnswers &answers)
{
    registry.registerLazySingleton<FilePicker>([&answers] { return std::make_unique<ScriptedFilePicker>(answers); });
    registry.registerLazySingleton<FileSelector>(
        [&answers] { return std::make_unique<ScriptedFileSelector>(answers); });
}
