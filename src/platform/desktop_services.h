#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The system clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // True once the text is on the clipboard.
    virtual bool setText(const QString &text) = 0;
    // The URLs a file manager copied (its text/uri-list), in its order; empty when the clipboard holds none.
    virtual QList<QUrl> fileUrls() const = 0;
};

// Opens a file, or a web or mail address, with the application the system associates with it; the outcome is not
// reported.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual void open(const QString &path) = 0;
    virtual void openUrl(const QUrl &url) = 0;
    // Shows the file selected in its folder in the desktop's file manager, or opens the folder where none answers.
    virtual void showInFolder(const QString &path) = 0;
};
