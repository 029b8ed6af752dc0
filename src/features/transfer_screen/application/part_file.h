#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

// What placing a finished file does when its name is already taken.
enum class ExistingTarget {
    Replace, // the user chose this very path in a save dialog
    Keep, // the file goes to "name (1).ext", "name (2).ext", ... instead
};

// How far a finished file is written out before it gets its name.
enum class Durability {
    Flushed, // handed to the operating system: enough for the temporary directory
    Synced, // on storage: a copy the user keeps
};

// Where a part file is while it is written.
enum class PartNaming {
    UnnamedIfSupported, // under no name, where the directory's file system and /proc allow it; else Named
    Named, // under a hidden name in its directory (chosen by tests of that path)
};

// A new file, written where no one sees it and given its final name only once complete, so a final name always stands
// for a whole file. It is written unnamed (O_TMPFILE) and named by one linkat: receiving many small files is mostly
// directory work, and this is the least of it; a crash leaves nothing behind either. Where the file system or /proc
// rules that out it is written under a hidden name, created with O_EXCL|O_NOFOLLOW, and renamed. Either way nothing
// that exists is ever opened or written through, and with Keep nothing is replaced either, even by files of one name
// placed at the same time: linkat and renameat2(RENAME_NOREPLACE) fail on any existing entry and follow no link
// there. Replace goes through a hidden name and one rename, which swaps the directory entry. Dropped before it was
// placed, the file is removed. One thread at a time.
class PartFile {
public:
    // A part file for the final name `name` (a plain file name) in `directory`; nothing when none can be created
    // there, with errno telling why.
    static std::unique_ptr<PartFile> create(
        const QString &directory, const QString &name, PartNaming naming = PartNaming::UnnamedIfSupported);
    ~PartFile();

    bool write(QByteArrayView bytes);
    // Writes the file out, closes it and gives it its final name: with Keep `name` (shortened if it is too long for a
    // file name) or the first free numbered name; with Replace exactly `name`, in place of whatever entry had it. The
    // final path, or nothing on failure (and the part file is removed).
    std::optional<QString> place(ExistingTarget existing, Durability durability);
    // What went wrong last.
    const QString &errorString() const { return _error; }

private:
    PartFile(const QString &directory, const QString &name, const QString &partPath);

    bool _nameHidden();
    bool _close();
    std::optional<QString> _placeKeepingOthers();
    std::optional<QString> _placeReplacing();
    void _noteSystemError();

    const QString _directory;
    const QString _name;
    QString _partPath; // empty while unnamed
    QFile _file;
    bool _placed = false;
    QString _error;
};
