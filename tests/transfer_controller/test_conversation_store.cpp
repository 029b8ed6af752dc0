/*
 * Checks that conversations survive in an SQLite file: what the store writes for a peer is read
 * back, an old schema is upgraded and a newer one is refused. The tests reach the file by two
 * routes, the store's own calls and raw SQL on a separate connection, so a result can be judged by
 * what is on disk. One temporary directory serves the whole run, so each test uses a database name
 * of its own. The first two tests close their store by leaving its block before the file is opened
 * again.
 */
#include "features/transfer_screen/application/conversation_store.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Peers are told apart by both parts of the key: the first test adds one with the same name on
// another host.
const PeerKey desk { u"Desk"_s, u"desk-host"_s };
const QDateTime morning = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000);

QStringList texts(const QList<StoredLine> &lines)
{
    QStringList found;
    for (const StoredLine &line : lines)
        found.append(line.text);
    return found;
}

// Runs `statements` on the database file at `path` through a connection of the test's own.
int runOnFile(const QString &path, const QStringList &statements)
{
    // Negative results are failures: -1 when no version could be read, -2 when the file did not
    // open, -3 when a statement failed. They cannot be mistaken for the versions the tests expect.
    int version = -1;
    {
        // The inner block destroys the database handle and the query before removeDatabase(),
        // which needs a connection that nothing uses any more.
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"test"_s);
        database.setDatabaseName(path);
        if (!database.open())
            return -2;
        QSqlQuery query(database);
        for (const QString &statement : statements) {
            if (!query.exec(statement))
                return -3;
        }
        // With no statements this is the only query, so an empty list reads the version and
        // changes nothing.
        if (query.exec(u"PRAGMA user_version"_s) && query.next())
            version = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(u"test"_s);
    return version;
}

} // namespace

class ConversationStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(_dir.isValid()); }

    // Everything a conversation holds comes back from a new store on the same file, as after a restart; each peer
    // has its own, and a cleared one is empty.
    void aConversationComesBackFromTheFile()
    {
        // Nothing in the test creates the data directory, and SQLite does not make directories, so
        // the store has to.
        const QString database = _dir.filePath(u"data/conversations.sqlite"_s);
        const QString kept = _file(u"kept.png"_s);
        {
            ConversationStore store(database);
            QVERIFY(store.isOpen());
            store.appendLine(desk, { u"hello"_s, true, morning });
            const qint64 id = store.appendFile(desk, FileEntry { u"kept.png"_s, _file(u"tmp.png"_s), false, false });
            QVERIFY(id > 0);
            // The update replaces both the path and the saved flag of the row, so the reopened
            // store must give kept.png and not tmp.png.
            store.updateFile(id, FileEntry { u"kept.png"_s, kept, false, true });
            // Nothing is written at this path, so loading must mark the entry as missing.
            store.appendFile(desk, FileEntry { u"gone.txt"_s, _dir.filePath(u"gone.txt"_s), true, false });
            store.appendLine(desk, { u"📥 kept.png received"_s, false, morning.addSecs(60) });
            store.appendLine(PeerKey { u"Desk"_s, u"other-host"_s }, { u"not this one"_s, false, {} });
        }

        ConversationStore reopened(database);
        const StoredConversation loaded = reopened.load(desk);

        QCOMPARE(loaded.lines,
            QList<StoredLine>(
                { { u"hello"_s, true, morning }, { u"📥 kept.png received"_s, false, morning.addSecs(60) } }));
        QCOMPARE(loaded.files.size(), 2);
        const FileEntry &first = *loaded.files.at(0).entry;
        QCOMPARE(first.path, kept);
        QVERIFY(first.isSaved && !first.isSent && !first.isMissing);
        const FileEntry &second = *loaded.files.at(1).entry;
        QVERIFY(second.isSent && second.isMissing);
        QCOMPARE(texts(reopened.load(PeerKey { u"Desk"_s, u"other-host"_s }).lines), QStringList { u"not this one"_s });

        reopened.clear(desk);
        QCOMPARE(reopened.load(desk).lines.size(), 0);
        QCOMPARE(reopened.load(desk).files.size(), 0);
        QCOMPARE(reopened.load(PeerKey { u"Desk"_s, u"other-host"_s }).lines.size(), 1);
    }

    // A file written by the first schema, which kept no saved state nor lines' sides and times, is brought up to date
    // and keeps its rows: the old line reads as the peer's, with no time.
    void aFileFromTheFirstSchemaIsMigrated()
    {
        const QString database = _dir.filePath(u"old.sqlite"_s);
        const QString received = _file(u"a.txt"_s);
        QCOMPARE(runOnFile(database,
                     { u"CREATE TABLE conversations (id INTEGER PRIMARY KEY, peer_name TEXT NOT NULL, "
                       "host_name TEXT NOT NULL, UNIQUE (peer_name, host_name))"_s,
                         u"CREATE TABLE lines (id INTEGER PRIMARY KEY, conversation INTEGER NOT NULL, "
                         "text TEXT NOT NULL)"_s,
                         u"CREATE TABLE files (id INTEGER PRIMARY KEY, conversation INTEGER NOT NULL, "
                         "name TEXT NOT NULL, path TEXT NOT NULL, is_sent INTEGER NOT NULL)"_s,
                         u"CREATE INDEX lines_by_conversation ON lines (conversation)"_s,
                         u"CREATE INDEX files_by_conversation ON files (conversation)"_s,
                         u"INSERT INTO conversations VALUES (1, 'Desk', 'desk-host')"_s,
                         u"INSERT INTO lines VALUES (1, 1, 'from before')"_s,
                         u"INSERT INTO files VALUES (1, 1, 'a.txt', '%1', 0)"_s.arg(received),
                         u"PRAGMA user_version = 1"_s }),
            1);

        {
            ConversationStore store(database);
            QVERIFY(store.isOpen());
            const StoredConversation loaded = store.load(desk);
            const QList<StoredLine> before { { u"from before"_s, false, {} } };
            QCOMPARE(loaded.lines, before);
            QCOMPARE(loaded.files.size(), 1);
            QVERIFY(!loaded.files.at(0).entry->isSaved);
            store.updateFile(loaded.files.at(0).id, FileEntry { u"a.txt"_s, received, false, true });
            QVERIFY(store.load(desk).files.at(0).entry->isSaved);
        }
        // The store has closed by now; the version it stamped is read straight from the file.
        QCOMPARE(runOnFile(database, {}), ConversationStore::schemaVersion);
    }

    // A file from a newer version of the app is left alone: nothing is read from it or written to it.
    void aFileFromANewerSchemaIsLeftAlone()
    {
        const QString database = _dir.filePath(u"new.sqlite"_s);
        // Opening creates the file, so it holds no tables, just the version number.
        QCOMPARE(runOnFile(database, { u"PRAGMA user_version = 99"_s }), 99);
        ConversationStore store(database);
        QVERIFY(!store.isOpen());
        // A store that did not open accepts the call and drops the line, and load() then gives an
        // empty conversation.
        store.appendLine(desk, { u"hello"_s, false, {} });
        QCOMPARE(store.load(desk).lines.size(), 0);
        QCOMPARE(runOnFile(database, {}), 99);
    }

private:
    QString _file(const QString &name)
    {
        QFile file(_dir.filePath(name));
        // Seven is the length of "content". A short write aborts the run, since the tests rely on
        // the file being there.
        if (!file.open(QIODevice::WriteOnly) || file.write("content") != 7)
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    }

    QTemporaryDir _dir;
};

QTEST_GUILESS_MAIN(ConversationStoreTest)
#include "test_conversation_store.moc"
