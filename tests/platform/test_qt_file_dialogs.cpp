/*
 * Checks the file picker and the save dialog by driving the real QFileDialog. Each test starts a
 * pick, which returns a future at once, waits until the dialog is the active modal widget, then
 * fills it in and accepts it, or rejects it. It waits for the future before reading the result,
 * which is an empty optional when the user dismissed the dialog.
 */
#include "platform/qt/qt_file_dialogs.h"

#include "support/async_wait.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The user is played by the test: it finds the open dialog and accepts or dismisses it.
class QtFileDialogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Replacing the pointer deletes the previous test's directory, so each test starts with just
    // these two empty files. They must really exist, because the open dialog accepts existing
    // files only.
    void init()
    {
        _directory = std::make_unique<QTemporaryDir>();
        for (const char *name : { "a.txt", "b.png" }) {
            QFile file(_directory->filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void pickingSeveralFilesGivesTheirPaths()
    {
        QtFilePicker picker;
        const auto picked = picker.pickFilesToOpen();
        QFileDialog *dialog = nullptr;
        // The assignment sits inside the condition so that each retry looks again; a null result
        // means that the dialog is not up yet.
        QTRY_VERIFY((dialog = openDialog()));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(_directory->path());
        // QFileDialog reads several names from its one text field when each is in double quotes.
        dialog->findChild<QLineEdit *>()->setText(u"\"a.txt\" \"b.png\""_s);
        acceptDialog(dialog);
        // QFuture::result() blocks until there is a result. Called on this thread before the
        // future finishes, it would stop the event loop that the dialog needs.
        QVERIFY(waitForFuture(picked));
        QCOMPARE(picked.result(),
            std::optional(QStringList { _directory->filePath(u"a.txt"_s), _directory->filePath(u"b.png"_s) }));
    }

    void thePickerOpensInTheHomeFolderThenWhereTheLastPickCameFrom()
    {
        QtFilePicker picker;
        const auto first = picker.pickFilesToOpen();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()));
        // Nothing has been picked yet, so the start is the home folder.
        QCOMPARE(dialog->directory().absolutePath(), QDir::homePath());
        dialog->setDirectory(_directory->path());
        dialog->findChild<QLineEdit *>()->setText(u"a.txt"_s);
        acceptDialog(dialog);
        QVERIFY(waitForFuture(first));

        // The same picker is asked again, and it must start in the folder of the file accepted
        // above.
        const auto second = picker.pickFilesToOpen();
        QTRY_VERIFY((dialog = openDialog()));
        QCOMPARE(dialog->directory().absolutePath(), QDir(_directory->path()).absolutePath());
        // Closes the second dialog and lets its future finish, so that no modal dialog is left for
        // the next test to find.
        dialog->reject();
        QVERIFY(waitForFuture(second));
    }

    void dismissingThePickerGivesNothing()
    {
        QtFilePicker picker;
        const auto picked = picker.pickFilesToOpen();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()));
        dialog->reject();
        QVERIFY(waitForFuture(picked));
        // Dismissal gives no value at all, which differs from a list with no files in it.
        QCOMPARE(picked.result(), std::nullopt);
    }

    void theSaveDialogOffersTheNameAndTypeAndGivesTheChosenPath()
    {
        QtFileSelector selector;
        // The label and the extension "png" become the filter "All Files (*.png)".
        const auto chosen = selector.pickSaveLocation(u"photo.png"_s, { u"All Files"_s, { u"png"_s } });
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->nameFilters(), QStringList { u"All Files (*.png)"_s });
        QCOMPARE(dialog->findChild<QLineEdit *>()->text(), u"photo.png"_s);
        dialog->setDirectory(_directory->path());
        // The name typed has no extension, and the path must come back as "copy", with no ".png"
        // added from the filter.
        dialog->findChild<QLineEdit *>()->setText(u"copy"_s);
        acceptDialog(dialog);
        QVERIFY(waitForFuture(chosen));
        QCOMPARE(chosen.result(), std::optional(_directory->filePath(u"copy"_s)));
    }

    void dismissingTheSaveDialogGivesNothing()
    {
        QtFileSelector selector;
        const auto chosen = selector.pickSaveLocation(u"notes"_s, { u"All Files"_s, { u"*"_s } });
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog()));
        // The extension "*" stays a plain "*" in the filter and does not become "*.*".
        QCOMPARE(dialog->nameFilters(), QStringList { u"All Files (*)"_s });
        dialog->reject();
        QVERIFY(waitForFuture(chosen));
        QCOMPARE(chosen.result(), std::nullopt);
    }

private:
    // Gives null when no modal widget is active or when it is not a QFileDialog, which keeps the
    // QTRY_VERIFY loops waiting.
    static QFileDialog *openDialog() { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); }

    // QFileDialog hides accept(); QDialog's public one dispatches to it, as a click on the button would.
    static void acceptDialog(QDialog *dialog) { dialog->accept(); }

    std::unique_ptr<QTemporaryDir> _directory;
};

QTEST_MAIN(QtFileDialogsTest)
#include "test_qt_file_dialogs.moc"
