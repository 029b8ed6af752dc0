#include "platform/qt/qt_desktop_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

bool QtClipboard::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    return clipboard->text() == text;
}

void QtFileOpener::open(const QString &path)
{
    openUrl(QUrl::fromLocalFile(path));
}

void QtFileOpener::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
