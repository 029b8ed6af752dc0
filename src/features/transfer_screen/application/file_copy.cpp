/*
 * Copies a file on the global thread pool and reports through a future. The worker reads the
 * source block by block into a part file, has it synced and placed under its final name, and posts
 * the outcome to a mailbox made on the calling thread. Errors travel as a thrown TavrinError until
 * the worker turns them into a posted failure.
 */
#include "features/transfer_screen/application/file_copy.h"

#include "common/async.h"
#include "common/event_loop_mailbox.h"
#include "common/thread_sanitizer.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>

#include <cerrno>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Marks the copies handed to the pool (common/thread_sanitizer.h).
constexpr char copyHandOff = 0;

// Bounds the memory one copy holds: a file of 2.5 MiB goes over as two full blocks and a half one.
constexpr qint64 copyBlockSize = 1024 * 1024;

QString copyFile(const QString &source, const QString &target, ExistingTarget existing)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw TavrinError(u"cannot read %1: %2"_s.arg(source, in.errorString()));
    const QFileInfo targetInfo(target);
    const std::unique_ptr<PartFile> out = PartFile::create(targetInfo.path(), targetInfo.fileName());
    if (!out)
        throw TavrinError(u"cannot write in %1: %2"_s.arg(targetInfo.path(), qt_error_string(errno)));
    while (!in.atEnd()) {
        const QByteArray block = in.read(copyBlockSize);
        // An empty block alone does not prove a failure, so the file's error state decides.
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            throw TavrinError(u"cannot read %1: %2"_s.arg(source, in.errorString()));
        if (!out->write(block))
            throw TavrinError(u"cannot write %1: %2"_s.arg(target, out->errorString()));
    }
    const std::optional<QString> written = out->place(existing, Durability::Synced);
    if (!written)
        throw TavrinError(u"cannot write %1: %2"_s.arg(target, out->errorString()));
    // With Keep the name may differ from `target`, so the caller needs this one.
    return *written;
}

} // namespace

QFuture<QString> copyFileInBackground(const QString &source, const QString &target, ExistingTarget existing)
{
    // Shared because QPromise can only be moved, while std::function needs a copyable callable.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    std::function<void()> copy = [mailbox = EventLoopMailbox::create(), promise, source, target, existing] {
        markTakenOver(&copyHandOff);
        try {
            const QString written = copyFile(source, target, existing);
            mailbox->post([promise, written] {
                promise->addResult(written);
                promise->finish();
            });
        } catch (const TavrinError &error) {
            mailbox->post([promise, error] {
                promise->setException(error);
                promise->finish();
            });
        }
    };
    markHandedOff(&copyHandOff);
    QThreadPool::globalInstance()->start(std::move(copy));
    return promise->future();
}
