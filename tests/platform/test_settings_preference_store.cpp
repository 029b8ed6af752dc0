/*
 * Checks that preferences survive from one store object to the next through the settings file.
 * Values are written by one store and read by a new one, or the file is written by hand and then
 * read, so both directions are covered. The tests share one settings path, and the file is removed
 * before and after each, since a leftover key would change the next result.
 */
#include "platform/qt/settings_preference_store.h"
#include "support/settings_test_file.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs against the test-mode settings location (~/.qttest), cleared around every case.
class SettingsPreferenceStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { _settingsFile = SettingsTestFile::path(); }

    void init() { SettingsTestFile::remove(); }
    void cleanup() { SettingsTestFile::remove(); }

    // An absent key gives an empty optional, so a caller can tell "not set" from a stored false.
    void anAbsentKeyHasNoValue() { QCOMPARE(SettingsPreferenceStore().value(u"auto_save_files"_s), std::nullopt); }

    void aBoolWrittenByOneStoreIsReadByAnother()
    {
        SettingsPreferenceStore writer;
        QVERIFY(writer.setBool(u"auto_save_files"_s, true));
        // The writer is still alive here, so the value must reach the disk during setBool() and
        // not wait for the destructor.
        QVERIFY(QFile::exists(_settingsFile));
        QCOMPARE(SettingsPreferenceStore().value(u"auto_save_files"_s), std::optional(QVariant(true)));

        QVERIFY(writer.setBool(u"auto_save_files"_s, false));
        QCOMPARE(SettingsPreferenceStore().value(u"auto_save_files"_s), std::optional(QVariant(false)));
    }

    // What a later run finds: the file as a previous run left it.
    void aStoredFileIsReadBackAsTyped_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("true") << "auto_save_files=true"_ba << QVariant(true);
        QTest::newRow("false") << "auto_save_files=false"_ba << QVariant(false);
        // Only true and false turn into a bool; "yes" must stay a string.
        QTest::newRow("not a bool") << "auto_save_files=yes"_ba << QVariant(u"yes"_s);
    }

    void aStoredFileIsReadBackAsTyped()
    {
        QFETCH(QByteArray, line);
        QFETCH(QVariant, expected);
        // Nothing has been stored yet in this test, so the folder may not exist, and open() does
        // not create it.
        QVERIFY(QDir().mkpath(QFileInfo(_settingsFile).path()));
        QFile file(_settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // QSettings keeps keys that have no group under [General] in its INI format.
        file.write("[General]\n" + line + '\n');
        // Closing flushes the line, so the store below does not read an empty file.
        file.close();

        const std::optional<QVariant> value = SettingsPreferenceStore().value(u"auto_save_files"_s);
        QVERIFY(value);
        // Types are compared separately because QVariant's equality may convert between numeric
        // types.
        QCOMPARE(value->typeId(), expected.typeId());
        QCOMPARE(*value, expected);
    }

    void aWriteThatCannotBePersistedIsReported()
    {
        // A directory where the file should be: nobody, not even root, can write the file there.
        QVERIFY(QDir().mkpath(_settingsFile));
        QVERIFY(!SettingsPreferenceStore().setBool(u"auto_save_files"_s, true));
    }

private:
    QString _settingsFile;
};

QTEST_GUILESS_MAIN(SettingsPreferenceStoreTest)
#include "test_settings_preference_store.moc"
