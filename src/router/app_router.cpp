/*
 * Keeps the stack of pages and reports its changes to the view by signals. `start` and `push` add
 * pages through `_show`; `pop` and `clear` remove them through `_removeTop`. Each entry carries a
 * promise that is finished once the page is torn down, which is how the caller of `push` learns
 * that it has gone.
 */
#include "router/app_router.h"

namespace {

constexpr QStringView discoveryRouteName = u"DiscoveryRoute";

// A page's state may be torn down from inside one of its own slots (the transfer page pops itself when its link
// ends), so it is freed on the event loop.
void deleteLaterState(ScreenState *state)
{
    state->deleteLater();
}

} // namespace

QString routePath(QStringView routeName, bool initial)
{
    if (initial)
        return QStringLiteral("/");
    QString path = QStringLiteral("/");
    for (qsizetype i = 0; i < routeName.size(); ++i) {
        const QChar c = routeName.at(i);
        if (c.isUpper() && i > 0)
            path += u'-';
        path += c.toLower();
    }
    return path;
}

AppRouter::AppRouter(PageBuilders builders)
    : _builders(std::move(builders))
{ }

AppRouter::~AppRouter()
{
    clear();
}

const QList<RouteInfo> &AppRouter::routes()
{
    static const QList<RouteInfo> table {
        { discoveryRouteName.toString(), routePath(discoveryRouteName, true), true },
        { TransferRoute::name.toString(), routePath(TransferRoute::name, false), false },
    };
    return table;
}

void AppRouter::start()
{
    if (!_pages.empty())
        return;
    // Nobody takes a future from this promise; it is started because `_removeTop` finishes the
    // promise of whichever page it removes.
    QPromise<void> neverPopped;
    neverPopped.start();
    _show(discoveryRouteName.toString(), _builders.discovery(*this), std::move(neverPopped));
}

QFuture<void> AppRouter::push(const TransferRoute &route)
{
    QPromise<void> popped;
    popped.start();
    QFuture<void> result = popped.future();
    _show(TransferRoute::name.toString(), _builders.transfer(*this, route.args), std::move(popped));
    return result;
}

void AppRouter::pop()
{
    if (_pages.size() > 1)
        _removeTop();
}

void AppRouter::clear()
{
    while (!_pages.empty())
        _removeTop();
}

void AppRouter::_show(const QString &routeName, std::unique_ptr<ScreenState> state, QPromise<void> popped)
{
    ScreenState *page = state.get();
    _pages.push_back({ routeName, { state.release(), &deleteLaterState }, std::move(popped) });
    Q_EMIT depthChanged();
    Q_EMIT pagePushed(routeName, page);
    // Runs last, so the page is already on the stack and announced if its setup uses the router.
    page->setUp();
}

void AppRouter::_removeTop()
{
    // Taken off the stack before any signal, so slots see the new depth and a nested pop cannot
    // reach this page again.
    Page page = std::move(_pages.back());
    _pages.pop_back();
    Q_EMIT depthChanged();
    Q_EMIT pagePopped();
    page.state->tearDown();
    page.popped.finish();
}
