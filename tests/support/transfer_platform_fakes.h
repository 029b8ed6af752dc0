#pragma once

#include "platform/desktop_services.h"
#include "platform/file_dialogs.h"
#include "platform/path_provider.h"
#include "platform/preference_store.h"

#include <QVariantMap>

// Directories chosen by the test; an unset one counts as missing.
class FakePathProvider : public PathProvider {
public:
    std::optional<QString> temporary;
    std::optional<QString> downloads;
    std::optional<QString> documents;
    std::optional<QString> appData;

    std::optional<QString> temporaryDirectory() const override { return temporary; }
    std::optional<QString> downloadsDirectory() const override { return downloads; }
    std::optional<QString> documentsDirectory() const override { return documents; }
    std::optional<QString> appDataDirectory() const override { return appData; }
};

// A user who picks `picked` (nothing: dismisses the dialog).
class FakeFilePicker : public FilePicker {
public:
    std::optional<QStringList> picked;
    int opened = 0;

    QFuture<std::optional<QStringList>> pickFilesToOpen() override;
};

// A user who chooses `chosen` as save location (nothing: dismisses the dialog); remembers what was offered.
class FakeFileSelector : public FileSelector {
public:
    std::optional<QString> chosen;
    QString offeredName;
    FileTypeGroup offeredGroup;
    int opened = 0;

    QFuture<std::optional<QString>> pickSaveLocation(const QString &suggestedName, const FileTypeGroup &group) override;
};

// An in-memory store that outlives the controllers of a test, as the real one outlives runs.
class FakePreferenceStore : public PreferenceStore {
public:
    QVariantMap values;
    bool refuseWrites = false;
    bool unreadable = false;

    std::optional<QVariant> value(const QString &key) const override;
    bool setBool(const QString &key, bool value) override;
    bool setValue(const QString &key, const QVariant &value) override;
};

// A clipboard the test reads; it refuses the text while `accepts` is false.
class FakeClipboard : public Clipboard {
public:
    bool accepts = true;
    QString text;
    QList<QUrl> files;

    bool setText(const QString &value) override;
    QList<QUrl> fileUrls() const override { return files; }
};

// Records each file and address it was asked to open or show, rather than starting an application.
class FakeFileOpener : public FileOpener {
public:
    QStringList opened;
    QList<QUrl> openedUrls;
    QStringList shownInFolder;

    void open(const QString &path) override { opened << path; }
    void openUrl(const QUrl &url) override { openedUrls << url; }
    void showInFolder(const QString &path) override { shownInFolder << path; }
};
