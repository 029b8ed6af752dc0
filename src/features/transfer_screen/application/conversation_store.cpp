/*
 * Keeps conversations in SQLite over a connection named after the object's own address, which the
 * constructor opens and migrates to the current schema. `_open` turns true only after that
 * migration succeeds, and loading, appending, updating and clearing check it before touching the
 * database. Appending finds or creates the peer's conversation row, while loading and clearing
 * only look for it. The ids handed out by appends, and by a load for files, are what the updates
 * take; 0 stands for nothing kept.
 */
#include "features/transfer_screen/application/conversation_store.h"

#include "common/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// Each step takes the schema from its index + 1 to the next version. Version 1 kept files without their saved state,
// version 2 lines without their side and time, version 3 files without their size, time and how they ended.
const QList<QStringList> &migrationSteps()
{
    // A file at version 2 runs the steps at index 2 and 3 and ends at 4. A step that has run on a
    // file is not run on it again, so a schema change needs a new step at the end and a higher
    // `schemaVersion`. Columns added as NOT NULL carry a default because SQLite demands one; rows
    // from before the last step thus count as Done.
    static const QList<QStringList> steps {
        {
            u"CREATE TABLE conversations (id INTEGER PRIMARY KEY, peer_name TEXT NOT NULL, host_name TEXT NOT NULL, "
            "UNIQUE (peer_name, host_name))"_s,
            u"CREATE TABLE lines (id INTEGER PRIMARY KEY, conversation INTEGER NOT NULL, text TEXT NOT NULL)"_s,
            u"CREATE TABLE files (id INTEGER PRIMARY KEY, conversation INTEGER NOT NULL, name TEXT NOT NULL, "
            "path TEXT NOT NULL, is_sent INTEGER NOT NULL)"_s,
            u"CREATE INDEX lines_by_conversation ON lines (conversation)"_s,
            u"CREATE INDEX files_by_conversation ON files (conversation)"_s,
        },
        { u"ALTER TABLE files ADD COLUMN is_saved INTEGER NOT NULL DEFAULT 0"_s },
        {
            u"ALTER TABLE lines ADD COLUMN is_own INTEGER NOT NULL DEFAULT 0"_s,
            u"ALTER TABLE lines ADD COLUMN added_at INTEGER"_s,
        },
        {
            u"ALTER TABLE files ADD COLUMN size INTEGER NOT NULL DEFAULT 0"_s,
            u"ALTER TABLE files ADD COLUMN added_at INTEGER"_s,
            u"ALTER TABLE files ADD COLUMN state INTEGER NOT NULL DEFAULT %1"_s.arg(int(FileState::Done)),
            u"ALTER TABLE files ADD COLUMN ended_by_peer INTEGER NOT NULL DEFAULT 0"_s,
        },
    };
    return steps;
}

// Runs `sql` with `values` bound in order; false (and a warning) when it fails.
bool run(QSqlQuery &query, const QString &sql, const QVariantList &values = {})
{
    // Preparing compiles the statement against the current schema, so a missing table or column
    // already fails here.
    if (!query.prepare(sql)) {
        qCWarning(lcTransfer) << "conversation store:" << sql << query.lastError().text();
        return false;
    }
    // Values go to the question marks by position, so their order must match the statement's.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qCWarning(lcTransfer) << "conversation store:" << sql << query.lastError().text();
        return false;
    }
    return true;
}

// Milliseconds since the epoch, so one second after it is kept as 1000; an invalid time becomes
// null, which `added_at` allows.
QVariant storedTime(const QDateTime &time)
{
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant();
}

// A file still arriving has no path yet; the column takes no null.
QString storedPath(const QString &path)
{
    // Qt binds a null QString as SQL NULL, which would fail the NOT NULL on `path`; an empty,
    // non-null string passes.
    return path.isNull() ? u""_s : path;
}

// The null check has to come first: a null converts to 0, which would read as a moment in 1970.
QDateTime loadedTime(const QVariant &stored)
{
    return stored.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(stored.toLongLong());
}

// A file that was still waiting or moving when the program ended did not make it.
FileState loadedState(const QVariant &stored)
{
    const auto state = FileState(stored.toInt());
    return state == FileState::Waiting || state == FileState::Moving ? FileState::Failed : state;
}

} // namespace

ConversationStore::ConversationStore(const QString &databasePath)
    : _connectionName(u"conversations-%1"_s.arg(quintptr(this)))
{
    // Leaving before a connection is added keeps `_open` false and gives the destructor nothing to
    // remove.
    if (databasePath.isEmpty())
        return;
    // SQLite creates a missing database file, but not the folders above it.
    QDir().mkpath(QFileInfo(databasePath).absolutePath());
    QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, _connectionName);
    database.setDatabaseName(databasePath);
    if (!database.open()) {
        qCWarning(lcTransfer) << "conversation store: cannot open" << databasePath << database.lastError().text();
        return;
    }
    // After a failed migration the connection stays open, yet the store acts as closed, so no
    // query meets a half-known schema.
    _open = _migrate();
}

ConversationStore::~ConversationStore()
{
    if (!QSqlDatabase::contains(_connectionName))
        return;
    // `false` keeps Qt from reopening the database just to close it. The handle is a temporary,
    // gone before the connection is removed; Qt warns about removing one still in use.
    QSqlDatabase::database(_connectionName, false).close();
    QSqlDatabase::removeDatabase(_connectionName);
}

StoredConversation ConversationStore::load(const PeerKey &peer)
{
    StoredConversation stored;
    // Looking must not create a conversation row. 0 can mean "none" because SQLite numbers these
    // rows from 1.
    const qint64 conversation = _open ? _conversationId(peer, false) : 0;
    if (conversation == 0)
        return stored;
    QSqlQuery query(QSqlDatabase::database(_connectionName));
    // Ids grow with each insert, so ordering by id gives the oldest first even where `added_at` is
    // null.
    if (run(query, u"SELECT text, is_own, added_at FROM lines WHERE conversation = ? ORDER BY id"_s,
            { conversation })) {
        while (query.next())
            stored.lines.append({ query.value(0).toString(), query.value(1).toBool(), loadedTime(query.value(2)) });
    }
    if (run(query,
            u"SELECT id, name, path, is_sent, is_saved, size, added_at, state, ended_by_peer FROM files "
            "WHERE conversation = ? ORDER BY id"_s,
            { conversation })) {
        while (query.next()) {
            auto entry = std::make_shared<FileEntry>(FileEntry { query.value(1).toString(), query.value(2).toString(),
                query.value(3).toBool(), query.value(4).toBool() });
            entry->size = query.value(5).toLongLong();
            entry->time = loadedTime(query.value(6));
            // Set before the two fields below, which depend on the state after Waiting and Moving
            // have become Failed.
            entry->state = loadedState(query.value(7));
            entry->endedByPeer = query.value(8).toBool();
            // Progress is not stored: a Done file of 500 bytes comes back with 500 done, one in
            // another state with 0.
            entry->bytesDone = entry->state == FileState::Done ? entry->size : 0;
            // Only a file that arrived or was sent has bytes to miss.
            entry->isMissing = entry->state == FileState::Done && !QFileInfo::exists(entry->path);
            stored.files.append({ query.value(0).toLongLong(), entry });
        }
    }
    return stored;
}

qint64 ConversationStore::appendLine(const PeerKey &peer, const StoredLine &line)
{
    const qint64 conversation = _open ? _conversationId(peer, true) : 0;
    if (conversation == 0)
        return 0;
    QSqlQuery query(QSqlDatabase::database(_connectionName));
    if (!run(query, u"INSERT INTO lines (conversation, text, is_own, added_at) VALUES (?, ?, ?, ?)"_s,
            { conversation, line.text, line.isOwn, storedTime(line.time) }))
        return 0;
    return query.lastInsertId().toLongLong();
}

void ConversationStore::updateLine(qint64 id, const QString &text)
{
    // 0 is what a failed append returned, so a caller can pass its id on unchecked.
    if (!_open || id == 0)
        return;
    QSqlQuery query(QSqlDatabase::database(_connectionName));
    run(query, u"UPDATE lines SET text = ? WHERE id = ?"_s, { text, id });
}

qint64 ConversationStore::appendFile(const PeerKey &peer, const FileEntry &entry)
{
    const qint64 conversation = _open ? _conversationId(peer, true) : 0;
    if (conversation == 0)
        return 0;
    QSqlQuery query(QSqlDatabase::database(_connectionName));
    if (!run(query,
            u"INSERT INTO files (conversation, name, path, is_sent, is_saved, size, added_at, state, ended_by_peer) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            { conversation, entry.name, storedPath(entry.path), entry.isSent, entry.isSaved, entry.size,
                storedTime(entry.time), int(entry.state), entry.endedByPeer }))
        return 0;
    return query.lastInsertId().toLongLong();
}

void ConversationStore::updateFile(qint64 id, const FileEntry &entry)
{
    if (!_open || id == 0)
        return;
    QSqlQuery query(QSqlDatabase::database(_connectionName));
    // `is_sent` and `added_at` keep the values they were appended with.
    run(query,
        u"UPDATE files SET name = ?, path = ?, is_saved = ?, size = ?, state = ?, ended_by_peer = ? WHERE id = ?"_s,
        { entry.name, storedPath(entry.path), entry.isSaved, entry.size, int(entry.state), entry.endedByPeer, id });
}

void ConversationStore::clear(const PeerKey &peer)
{
    const qint64 conversation = _open ? _conversationId(peer, false) : 0;
    if (conversation == 0)
        return;
    QSqlDatabase database = QSqlDatabase::database(_connectionName);
    QSqlQuery query(database);
    // Lines and files go together or not at all. The conversation row stays, so the peer's next
    // line reuses its id.
    database.transaction();
    const bool cleared = run(query, u"DELETE FROM lines WHERE conversation = ?"_s, { conversation })
        && run(query, u"DELETE FROM files WHERE conversation = ?"_s, { conversation });
    if (cleared)
        database.commit();
    else
        database.rollback();
}

bool ConversationStore::_migrate()
{
    QSqlDatabase database = QSqlDatabase::database(_connectionName);
    QSqlQuery query(database);
    if (!run(query, u"PRAGMA user_version"_s) || !query.next())
        return false;
    // SQLite reports 0 for a new database, so a fresh file runs the steps from the first.
    const int found = query.value(0).toInt();
    if (found > schemaVersion) {
        qCWarning(lcTransfer) << "conversation store: schema version" << found << "is newer than" << schemaVersion;
        return false;
    }
    for (int version = found; version < schemaVersion; ++version) {
        // One transaction per step, with the version number inside it: if the third step fails,
        // the file stays whole at version 2 and the next opening resumes there.
        database.transaction();
        bool stepped = true;
        for (const QString &statement : migrationSteps().at(version))
            stepped = stepped && run(query, statement);
        // PRAGMA takes no bound values; the version is our own number.
        stepped = stepped && run(query, u"PRAGMA user_version = %1"_s.arg(version + 1));
        if (!stepped || !database.commit()) {
            database.rollback();
            return false;
        }
    }
    return true;
}

qint64 ConversationStore::_conversationId(const PeerKey &peer, bool create)
{
    QSqlQuery query(QSqlDatabase::database(_connectionName));
    const QVariantList key { peer.name, peer.hostName };
    // The UNIQUE pair allows one row at most. Should this lookup itself fail, the insert below
    // still cannot add a second.
    if (run(query, u"SELECT id FROM conversations WHERE peer_name = ? AND host_name = ?"_s, key) && query.next())
        return query.value(0).toLongLong();
    if (!create || !run(query, u"INSERT INTO conversations (peer_name, host_name) VALUES (?, ?)"_s, key))
        return 0;
    return query.lastInsertId().toLongLong();
}
