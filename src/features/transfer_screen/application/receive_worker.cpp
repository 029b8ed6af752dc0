#include "features/transfer_screen/application/receive_worker.h"

// Placeholder until the worker thread lands: accepts input and reports nothing.
ReceiveWorker::ReceiveWorker(const QString &, QObject *parent) : QObject(parent) { }

ReceiveWorker::~ReceiveWorker() = default;

void ReceiveWorker::feed(const QByteArray &) { }

void ReceiveWorker::stop() { }
