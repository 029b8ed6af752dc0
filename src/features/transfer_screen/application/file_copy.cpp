#include "features/transfer_screen/application/file_copy.h"

#include "common/async.h"
#include "common/event_loop_mailbox.h"
#include "features/transfer_screen/application/received_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThreadPool>

#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 copyBlockSize = 1024 * 1024;

void copyBlocks(QFile &in, QFileDevice &out)
{
    while (!in.atEnd()) {
        const QByteArray block = in.read(copyBlockSize);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            throw TavrinError(u"cannot read %1: %2"_s.arg(in.fileName(), in.errorString()));
        if (out.write(block) != block.size())
            throw TavrinError(u"cannot write %1: %2"_s.arg(out.fileName(), out.errorString()));
    }
}

QString replaceTarget(QFile &in, const QString &target)
{
    // QSaveFile writes beside the target, syncs, and renames over it on commit; a failure discards its file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw TavrinError(u"cannot write %1: %2"_s.arg(target, out.errorString()));
    copyBlocks(in, out);
    if (!out.commit())
        throw TavrinError(u"cannot write %1: %2"_s.arg(target, out.errorString()));
    return target;
}

QString keepExistingTargets(QFile &in, const QString &target)
{
    const QFileInfo targetInfo(target);
    QTemporaryFile out(targetInfo.dir().filePath(u".%1.XXXXXX.part"_s.arg(targetInfo.fileName())));
    if (!out.open())
        throw TavrinError(u"cannot write in %1: %2"_s.arg(targetInfo.path(), out.errorString()));
    copyBlocks(in, out);
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw TavrinError(u"cannot write %1: %2"_s.arg(out.fileName(), out.errorString()));
    out.close();
    // QFile::rename never replaces an existing file, so a name taken meanwhile is skipped as well.
    for (int index = 0;; ++index) {
        const QString candidate = targetInfo.dir().filePath(numberedFileName(targetInfo.fileName(), index));
        if (QFileInfo::exists(candidate))
            continue;
        if (QFile::rename(out.fileName(), candidate)) {
            out.setAutoRemove(false);
            return candidate;
        }
        if (!QFileInfo::exists(candidate))
            throw TavrinError(u"cannot write %1"_s.arg(candidate));
    }
}

QString copyFile(const QString &source, const QString &target, ExistingTarget existing)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw TavrinError(u"cannot read %1: %2"_s.arg(source, in.errorString()));
    return existing == ExistingTarget::Replace ? replaceTarget(in, target) : keepExistingTargets(in, target);
}

} // namespace

QFuture<QString> copyFileInBackground(const QString &source, const QString &target, ExistingTarget existing)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QThreadPool::globalInstance()->start([mailbox = EventLoopMailbox::create(), promise, source, target, existing] {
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
    });
    return promise->future();
}
