/*
 * Finds services over DNS-SD with an Avahi client that runs on a threaded poll. Starting sets up
 * the poll, the client and the service browser, and then the thread; the static callbacks get
 * their object back through `self`. Each new service gets a resolver, whose answer is copied and
 * posted to the mailbox to be emitted as a signal. Later failures travel the same way, while a
 * start that fails says so in its future.
 */
#include "platform/linux/avahi_browser.h"

#include "common/async.h"

#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace {

// Turns the TXT strings into a map. An item that cannot be split is left out, and a repeated key
// keeps the value of the later item.
QMap<QString, QByteArray> txtEntries(AvahiStringList *txt)
{
    QMap<QString, QByteArray> entries;
    for (AvahiStringList *item = txt; item; item = avahi_string_list_get_next(item)) {
        char *key = nullptr;
        char *value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(item, &key, &value, &size) != 0)
            continue;
        // A key without `=` has a null value and is stored with an empty one, so its presence
        // still shows. Both are copied here because Avahi's buffers are freed next.
        entries.insert(QString::fromUtf8(key), QByteArray(value, value ? static_cast<qsizetype>(size) : 0));
        avahi_free(key);
        avahi_free(value);
    }
    return entries;
}

QString clientError(AvahiClient *client)
{
    return QString::fromUtf8(avahi_strerror(avahi_client_errno(client)));
}

} // namespace

AvahiBrowser::~AvahiBrowser()
{
    stopBrowsing();
}

QFuture<void> AvahiBrowser::startBrowsing(const QString &serviceType)
{
    // Releases what an earlier start left, so both pointers are null from here on and each failure
    // below can clean up the same way.
    stopBrowsing();
    // Avahi names the type without the final dot of the fully qualified form.
    QString type = serviceType;
    if (type.endsWith(QLatin1Char('.')))
        type.chop(1);

    _poll = avahi_threaded_poll_new();
    if (!_poll)
        return Async::failed(QStringLiteral("Cannot create the Avahi event loop"));
    int error = 0;
    _client = avahi_client_new(
        avahi_threaded_poll_get(_poll), AvahiClientFlags(0), &AvahiBrowser::_onClientState, this, &error);
    if (!_client) {
        stopBrowsing();
        return Async::failed(
            QStringLiteral("Cannot reach the DNS-SD daemon: %1").arg(QString::fromUtf8(avahi_strerror(error))));
    }
    if (!avahi_service_browser_new(_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type.toUtf8().constData(), nullptr,
            AvahiLookupFlags(0), &AvahiBrowser::_onBrowse, this)) {
        // The text is built before stopping, which frees the client that holds the error number.
        const QString message = QStringLiteral("Cannot browse for %1: %2").arg(type, clientError(_client));
        stopBrowsing();
        return Async::failed(message);
    }
    // The thread starts last, so the setup above runs without taking the poll's lock.
    if (avahi_threaded_poll_start(_poll) < 0) {
        stopBrowsing();
        return Async::failed(QStringLiteral("Cannot start the Avahi event loop"));
    }
    return Async::ready();
}

void AvahiBrowser::stopBrowsing()
{
    // The thread stops first, so no callback can be using the client while it is freed, and the
    // poll goes last because the client was built on it. Stopping waits for the thread, so this
    // must not be called from an Avahi callback.
    if (_poll)
        avahi_threaded_poll_stop(_poll);
    // Freeing the client frees its browser and resolvers too.
    if (_client)
        avahi_client_free(_client);
    if (_poll)
        avahi_threaded_poll_free(_poll);
    // Cleared so that stopping again, as the destructor does after an explicit stop, does nothing.
    _client = nullptr;
    _poll = nullptr;
}

// Avahi first calls this from inside avahi_client_new, before `_client` is set, so the error is
// read from the `client` argument.
void AvahiBrowser::_onClientState(AvahiClient *client, AvahiClientState state, void *self)
{
    if (state == AVAHI_CLIENT_FAILURE)
        static_cast<AvahiBrowser *>(self)->_reportFailure(clientError(client));
}

void AvahiBrowser::_onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
    AvahiBrowserEvent event, const char *name, const char *type, const char *domain, AvahiLookupResultFlags, void *self)
{
    auto *that = static_cast<AvahiBrowser *>(self);
    AvahiClient *client = avahi_service_browser_get_client(browser);
    // A service seen on several interfaces brings one event for each, so it may be resolved and
    // reported more than once.
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // The resolver frees itself in `_onResolve`.
        if (!avahi_service_resolver_new(client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                AvahiLookupFlags(0), &AvahiBrowser::_onResolve, self))
            that->_reportFailure(clientError(client));
        break;
    case AVAHI_BROWSER_FAILURE:
        that->_reportFailure(clientError(client));
        break;
    default:
        // Lost services are not acted on: their records age out.
        break;
    }
}

void AvahiBrowser::_onResolve(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
    const char *name, const char *, const char *, const char *hostName, const AvahiAddress *, uint16_t port,
    AvahiStringList *txt, AvahiLookupResultFlags, void *self)
{
    auto *that = static_cast<AvahiBrowser *>(self);
    if (event == AVAHI_RESOLVER_FOUND && hostName) {
        // Avahi's strings last only as long as this callback, so everything is copied before it
        // crosses to the other thread.
        const ResolvedService service { QString::fromUtf8(hostName), port, txtEntries(txt) };
        that->_mailbox->post([that, service] { Q_EMIT that->serviceResolved(service); });
    } else if (event == AVAHI_RESOLVER_FAILURE) {
        that->_reportFailure(
            QStringLiteral("Cannot resolve %1: %2")
                .arg(QString::fromUtf8(name), clientError(avahi_service_resolver_get_client(resolver))));
    }
    // Freed after either outcome, so each resolver reports at most once. It comes last because the
    // failure branch still asks the resolver for its client.
    avahi_service_resolver_free(resolver);
}

void AvahiBrowser::_reportFailure(const QString &what)
{
    _mailbox->post([this, what] { Q_EMIT browsingFailed(what); });
}
