#include "platform/qt/qt_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPromise>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Shows `dialog` and completes with `takeChoice(dialog)` when the user accepts it, or nothing when they dismiss it.
// A dialog destroyed with its parent before it finished cancels the future.
template<typename T, typename TakeChoice>
QFuture<std::optional<T>> showDialog(QFileDialog *dialog, TakeChoice takeChoice)
{
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, promise, takeChoice](int result) {
        promise->addResult(result == QDialog::Accepted ? std::optional<T>(takeChoice(*dialog)) : std::nullopt);
        promise->finish();
        dialog->deleteLater();
    });
    dialog->open();
    return promise->future();
}

// "All Files (*.png)", or "All Files (*)" for the "*" extension.
QString nameFilterFor(const FileTypeGroup &group)
{
    QStringList patterns;
    for (const QString &extension : group.extensions)
        patterns.append(extension == "*"_L1 ? u"*"_s : "*."_L1 + extension);
    if (patterns.isEmpty())
        patterns.append(u"*"_s);
    return group.label + " ("_L1 + patterns.join(u' ') + u')';
}

} // namespace

QFuture<std::optional<QStringList>> QtFilePicker::pickFilesToOpen()
{
    auto *dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDirectory(_lastFolder->isEmpty() ? QDir::homePath() : *_lastFolder);
    // The picker may be gone before the user answers; the folder is shared with the pending dialog.
    return showDialog<QStringList>(dialog, [lastFolder = _lastFolder](const QFileDialog &chosen) {
        *lastFolder = chosen.directory().absolutePath();
        return chosen.selectedFiles();
    });
}

QFuture<std::optional<QString>> QtFileSelector::pickSaveLocation(
    const QString &suggestedName, const FileTypeGroup &group)
{
    auto *dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilterFor(group));
    dialog->selectFile(suggestedName);
    return showDialog<QString>(dialog, [](const QFileDialog &chosen) { return chosen.selectedFiles().value(0); });
}
