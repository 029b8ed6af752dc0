#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One run's directory for received files, "run-XXXXXX" inside the user's private directory, held for as long as the
// object lives by the lock file "run-XXXXXX.lock" beside it (beside, not inside: a peer names the files inside and
// could name one after the lock). Several instances of the app may run for one user at once, so a run directory is
// cleared only by whoever can take its lock: never while its run is alive.
class RunDirectory {
public:
    // Removes the files that ended runs (quit or crashed) left in `privateDirectory`, and their directories. Only
    // run directories of this user that nobody else can enter, only what is not a directory in them, and nothing
    // through a symlink.
    static void clearEndedRuns(const QString &privateDirectory);
    // Makes and locks this run's directory in `privateDirectory`; nothing when that fails.
    static std::unique_ptr<RunDirectory> create(const QString &privateDirectory);

    QString path() const { return _path; }

private:
    RunDirectory(QString path, std::unique_ptr<QLockFile> lock);

    QString _path;
    std::unique_ptr<QLockFile> _lock;
};
