/*
 * Shows messages and an unread badge through one QSystemTrayIcon. Clicks on a message and on the
 * icon both come out as the one `activated` signal.
 */
#include "platform/qt/tray_notifier.h"

#include <QGuiApplication>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// The application's icon with `count` in a badge at its lower right; more than 99 reads "99+".
QIcon iconWithCount(int count)
{
    QPixmap pixmap = QGuiApplication::windowIcon().pixmap(64, 64);
    if (pixmap.isNull())
        pixmap = QPixmap(64, 64);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle ends at 28 + 36 = 64, the lower right corner of a 64-pixel icon.
    const QRectF badge(28, 28, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC6, 0x28, 0x28));
    painter.drawEllipse(badge);
    QFont font = painter.font();
    font.setBold(true);
    // Three characters need a smaller font to fit the badge: 99 is drawn at 20 pixels, 100 becomes
    // "99+" at 14.
    font.setPixelSize(count > 99 ? 14 : 20);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, count > 99 ? u"99+"_s : QString::number(count));
    return QIcon(pixmap);
}

} // namespace

TrayNotifier::TrayNotifier()
{
    connect(&_icon, &QSystemTrayIcon::messageClicked, this, &Notifier::activated);
    // The activation reason is dropped, so a double or middle click counts too.
    connect(&_icon, &QSystemTrayIcon::activated, this, &Notifier::activated);
}

void TrayNotifier::notify(const QString &title, const QString &text)
{
    if (QSystemTrayIcon::supportsMessages())
        _icon.showMessage(title, text, QGuiApplication::windowIcon());
}

void TrayNotifier::setUnreadCount(int count)
{
    if (count <= 0) {
        _icon.hide();
        return;
    }
    _icon.setIcon(iconWithCount(count));
    _icon.setToolTip(u"Tavrin: %1 unread"_s.arg(count));
    _icon.show();
}
