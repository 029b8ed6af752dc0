/*
 * Reaches the clipboard and opens files through Qt's GUI classes, and asks the file manager over
 * the session bus to show a file.
 */
#include "platform/qt/qt_desktop_services.h"

#include "platform/linux/file_manager.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

bool QtClipboard::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // Reads the text back, since QClipboard::setText reports no result of its own.
    return clipboard->text() == text;
}

QList<QUrl> QtClipboard::fileUrls() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasUrls() ? data->urls() : QList<QUrl>();
}

void QtFileOpener::open(const QString &path)
{
    openUrl(QUrl::fromLocalFile(path));
}

void QtFileOpener::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void QtFileOpener::showInFolder(const QString &path)
{
    // Opens the containing folder when showInFileManager returns false.
    if (!showInFileManager(path, QDBusConnection::sessionBus()))
        open(QFileInfo(path).absolutePath());
}
