#pragma once

#include "router/screen_state.h"
#include "router/transfer_route_args.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class AppRouter;

// One row of the route table.
struct RouteInfo {
    QString name;
    QString path;
    bool initial = false;

    friend bool operator==(const RouteInfo &, const RouteInfo &) = default;
};

// "/" for the initial route; otherwise "/" and the name's words in lower case joined by hyphens, a word starting at
// each upper-case letter that follows another character ("TransferRoute" -> "/transfer-route").
QString routePath(QStringView routeName, bool initial);

// Builds the state behind each kind of page. The application's come from the composition root; tests hand in their
// own.
struct PageBuilders {
    using Discovery = std::function<std::unique_ptr<ScreenState>(AppRouter &)>;
    using Transfer = std::function<std::unique_ptr<ScreenState>(AppRouter &, const TransferRouteArgs &)>;

    Discovery discovery;
    Transfer transfer;
};

// The stack router: the discovery page at the bottom for the life of the window, transfer pages pushed on top. The
// QML stack view only mirrors `pagePushed` and `pagePopped`; the stack itself, and every page's state, live here.
class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Looked up in the service registry")
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

public:
    explicit AppRouter(PageBuilders builders);
    ~AppRouter() override;

    static const QList<RouteInfo> &routes();

    // Shows the initial route; later calls do nothing.
    Q_INVOKABLE void start();
    // Pushes a transfer page. The result completes when that page has been popped.
    QFuture<void> push(const TransferRoute &route);
    // Pops the top page; the initial page is never popped.
    Q_INVOKABLE void pop();
    // Tears every page down, top first. Run at quit, while the services that the pages use still exist.
    void clear();

    int depth() const { return int(_pages.size()); }
    ScreenState *topPage() const { return _pages.empty() ? nullptr : _pages.back().state.get(); }
    QString topRouteName() const { return _pages.empty() ? QString() : _pages.back().routeName; }

Q_SIGNALS:
    void pagePushed(const QString &routeName, ScreenState *page);
    void pagePopped();
    void depthChanged();

private:
    struct Page {
        QString routeName;
        std::unique_ptr<ScreenState, void (*)(ScreenState *)> state;
        QPromise<void> popped;
    };

    void _show(const QString &routeName, std::unique_ptr<ScreenState> state, QPromise<void> popped);
    void _removeTop();

    PageBuilders _builders;
    std::vector<Page> _pages;
};
