#pragma once

#include "common/event_loop_mailbox.h"
#include "platform/dns_sd_browser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/thread-watch.h>

// DNS-SD browsing through the avahi-daemon. Avahi runs its callbacks on a thread of its own; every result is
// handed to the UI thread through a mailbox before it is emitted (see common/threads.h). IPv4 only, like the links.
class AvahiBrowser final : public DnsSdBrowser {
    Q_OBJECT
public:
    using DnsSdBrowser::DnsSdBrowser;
    ~AvahiBrowser() override;

    // Fails at once when the daemon cannot be reached. A second call starts over.
    QFuture<void> startBrowsing(const QString &serviceType) override;
    void stopBrowsing() override;

private:
    static void _onClientState(AvahiClient *client, AvahiClientState state, void *self);
    static void _onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiBrowserEvent event, const char *name, const char *type, const char *domain, AvahiLookupResultFlags flags,
        void *self);
    static void _onResolve(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiResolverEvent event, const char *name, const char *type, const char *domain, const char *hostName,
        const AvahiAddress *address, uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags flags, void *self);
    // Called on avahi's thread; emits on the UI thread.
    void _reportFailure(const QString &what);

    // Stopping the poll joins avahi's thread, so nothing is posted once the browser is gone.
    EventLoopMailbox *_mailbox = new EventLoopMailbox(this);
    AvahiThreadedPoll *_poll = nullptr;
    AvahiClient *_client = nullptr;
};
