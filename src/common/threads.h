#pragma once

// Which thread runs what, and how work crosses between them. Every file that hands work to another thread points
// here instead of explaining it again. Nothing is shared between threads but implicitly shared values (QByteArray,
// QString), objects whose every call is posted to their own thread, and the descriptors of files being sent
// (FileBlock), which are only read, at offsets of the reader's own.
//
// UI thread (the application's main thread): screens, controllers, services, the beacon sockets and every timer;
// the UI-side halves of the WebSocket engine (WsServer, WsClient, WebSocketLink) and of the receive worker
// (ReceiveWorker, LinkFeed), and the FrameSender. Everything that other threads report lands here.
//
// Link I/O thread ("tavrin-link-io", one per process, LinkIoThread): all network I/O of every WebSocket, the
// listener (UpgradeListener), opening handshakes (WsClient's attempts) and open links (LinkSession), and the reading of
// the file blocks that links send (PeerLink::sendFileBlock) from the page cache.
//   UI -> I/O: boost::asio::post onto its io_context (LinkSession::_post, UpgradeListener::start and stop). Messages
//   to send wait in the LinkSession's inbox, under a lock, and one post takes all those that came before it.
//   I/O -> UI: the EventLoopMailbox of the WsServer, of each attempt and of each WebSocketLink.
//   The thread runs until the last LinkIoThread handle is gone; a last handle let go on the thread itself hands the
//   join to the UI thread through a mailbox.
//
// Receive worker threads ("tavrin-receive", one per link, ReceiveWorker and StreamReceiver): parse the transfer
// stream and write received files.
//   UI -> worker: the worker's inbox, an EventLoopMailbox that lives on the worker's thread.
//   worker -> UI: the ReceiveWorker's EventLoopMailbox for reports; QThread's started and finished as queued signals.
//   Once the link has ended, the thread quits after the last message fed (ReceiveWorker::endInput); when this side
//   lets go of the link it quits at its next waiting point (stop). Its ReceiveWorker waits for it when destroyed.
//
// File-read thread ("tavrin-file-read", beside the link I/O thread, LinkIoThread::fileReads): what may wait for the
// disk: it reads a file block that the page cache does not hold, and has the file's next few MiB fetched meanwhile.
//   I/O -> file-read: boost::asio::post onto its io_context.  file-read -> I/O: LinkSession::_post; while a block is
//   read there, its session writes nothing and leaves the read alone.
//
// Avahi's poll thread (AvahiThreadedPoll): DNS-SD callbacks.
//   UI -> Avahi: the client and browser are made before the poll starts, and freed after it stopped.
//   Avahi -> UI: the AvahiBrowser's EventLoopMailbox.
//
// Qt's global pool threads: copies of received files (copyFileInBackground).
//   UI -> pool: QThreadPool::start.  pool -> UI: an EventLoopMailbox per copy.
//
// The EventLoopMailbox and queued signals are the only ways back to the UI thread. QFuture continuations given a
// context object run on that context's thread; all of ours are given UI-thread objects and are started there.
//
// Credit: how a receiver slower than the network holds the peer back through TCP instead of buffering.
// - The link's read credit: a LinkSession stops reading its socket while its WebSocketLink holds 8 MiB of delivered
//   binary messages that the link's receiver has not taken yet (maxUnreleasedBytes in link_session.cpp). The link
//   gives taken bytes back in batches of 64 KiB (releaseBatchBytes in web_socket_link.cpp): in a burst of small
//   messages one post to the I/O thread per message cost more than the message itself. Text messages are no part
//   of the stream: the LinkSession drops them on the I/O thread, so they never reach the UI thread nor need credit.
// - The receive worker's backlog: LinkFeed pauses the link's reading (PeerLink::setReceivePaused) while more than
//   4 MiB (LinkFeed::maxBacklog) wait in the worker's inbox, and resumes once the worker's reports show it back
//   under, so a disk slower than the network stalls the peer instead of growing the queue with the file.
// The sending side has a window of its own: a FrameSender hands a file's blocks to the link at most 4 MiB
// (FrameSender::maxBytesInFlight) ahead of the network, and the link reads each block only when it writes it, so memory
// stays flat on both sides whatever the file's size.
