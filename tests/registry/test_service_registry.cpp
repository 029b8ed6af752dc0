/*
 * Checks the registry's rules: a lazy service is built at its first lookup and then shared, a
 * reset rebuilds that service alone, and a later registration replaces an earlier one with a log
 * line. Small types append to a global list as they are constructed, and the tests compare that
 * list to see what was built and in which order. init() clears the list and the registry and
 * registers the same four types again, so each test starts with nothing created.
 */
#include "di/service_registry.h"

#include <QLoggingCategory>
#include <QTest>

#include <string>
#include <vector>

namespace {

std::vector<std::string> creations;

// The name is recorded in the constructor, so each construction adds an entry, including one made
// outside the registry.
struct Leaf {
    explicit Leaf(std::string n)
        : name(std::move(n))
    {
        creations.push_back(name);
    }
    std::string name;
};
// A type of its own and not just another name, because the registry finds services by type.
struct OtherLeaf : Leaf {
    OtherLeaf()
        : Leaf("other")
    { }
};
struct FirstLeaf : Leaf {
    FirstLeaf()
        : Leaf("first")
    { }
};
// Holds references and owns neither leaf, so both must outlive it. Its entry is added in the
// constructor body, when the leaves it was given already exist.
struct Composite {
    Composite(FirstLeaf &f, OtherLeaf &o)
        : first(f)
        , other(o)
    {
        creations.push_back("composite");
    }
    FirstLeaf &first;
    OtherLeaf &other;
};
// Counts its living instances, which makes the moment of deletion visible to the reset test.
// init() does not set the count back; the test that reads it is the one test that creates a
// Tracked.
class Tracked : public QObject {
public:
    static inline int alive = 0;
    Tracked() { ++alive; }
    ~Tracked() override { --alive; }
};

// Collects what the registry logs while it lives.
class RegistryLog {
public:
    // The old handler is saved as the new one goes in, and the destructor puts it back. The filter
    // rule turns on info messages for the category, which might otherwise be dropped before they
    // reach the handler.
    RegistryLog()
        : _previous(qInstallMessageHandler(&collect))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tavrin.app.info=true"));
        lines().clear();
    }
    ~RegistryLog()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(_previous);
    }

    // The list is static because a Qt message handler is a plain function pointer and has no
    // object to store into.
    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category is a C string, so the view compares its characters; comparing the pointers
        // could fail for equal text. Messages of other categories are discarded while the log
        // lives.
        if (QByteArrayView(context.category) == "tavrin.app")
            lines().append(message);
    }

    QtMessageHandler _previous;
};

} // namespace

class ServiceRegistryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        creations.clear();
        registry.clear();
        registry.registerLazySingleton<FirstLeaf>([] { return std::make_unique<FirstLeaf>(); });
        registry.registerLazySingleton<OtherLeaf>([] { return std::make_unique<OtherLeaf>(); });
        // The factory looks up its leaves when it runs, not when it is registered, so asking for a
        // Composite is what creates them.
        registry.registerLazySingleton<Composite>([this] {
            // Separate statements: the order of function arguments' evaluation is unspecified.
            FirstLeaf &first = registry.get<FirstLeaf>();
            OtherLeaf &other = registry.get<OtherLeaf>();
            return std::make_unique<Composite>(first, other);
        });
        registry.registerLazySingleton<Tracked>([] { return std::make_unique<Tracked>(); });
    }

    void registeringCreatesNothingAndLookupsShareOneInstance()
    {
        QVERIFY(creations.empty());
        QVERIFY(!registry.hasInstance<FirstLeaf>());
        FirstLeaf *a = &registry.get<FirstLeaf>();
        FirstLeaf *b = &registry.get<FirstLeaf>();
        QCOMPARE(a, b);
        // Two lookups leave one entry, so the second did not run the factory.
        QCOMPARE(creations, std::vector<std::string>({ "first" }));
    }

    void nestedLookupsCreateDependenciesFirstInLookupOrder()
    {
        Composite &composite = registry.get<Composite>();
        // The leaves come first because the factory requests them before it constructs the
        // Composite.
        QCOMPARE(creations, std::vector<std::string>({ "first", "other", "composite" }));
        QCOMPARE(&registry.get<FirstLeaf>(), &composite.first);
        QCOMPARE(&registry.get<OtherLeaf>(), &composite.other);
    }

    void resetMakesTheNextLookupCreateAgainButKeepsWhatItReceived()
    {
        Composite *old = &registry.get<Composite>();
        // Taken before the reset, since old must not be read afterwards. The leaf belongs to the
        // registry and stays valid.
        FirstLeaf *first = &old->first;
        registry.resetLazySingleton(old);
        Composite &fresh = registry.get<Composite>();
        // The second "composite" has no new leaf entries before it: the reset dropped that one
        // service, and the rebuilt one received the same leaves.
        QCOMPARE(creations, std::vector<std::string>({ "first", "other", "composite", "composite" }));
        QCOMPARE(&fresh.first, first);
    }

    void resetOfAQObjectFreesItOnTheEventLoop()
    {
        Tracked *tracked = &registry.get<Tracked>();
        QCOMPARE(Tracked::alive, 1);
        registry.resetLazySingleton(tracked);
        // The object is still alive right after the reset, because its deletion is deferred to the
        // event loop. The next line runs the loop until the count falls to 0.
        QCOMPARE(Tracked::alive, 1);
        QTRY_COMPARE(Tracked::alive, 0);
        // The lookup itself is the point here: it makes a new instance and brings the count back
        // to 1.
        QVERIFY(&registry.get<Tracked>() != nullptr);
        QCOMPARE(Tracked::alive, 1);
    }

    void resetWithAStaleInstanceChangesNothing()
    {
        FirstLeaf *first = &registry.get<FirstLeaf>();
        // An object of the right type that the registry did not create. It lives on the stack, so
        // a reset that acted on it without comparing addresses could delete memory it does not
        // own.
        FirstLeaf stranger;
        registry.resetLazySingleton(&stranger);
        QCOMPARE(&registry.get<FirstLeaf>(), first);
    }

    void aRegistrationThatReplacesAnotherIsLoggedAndWins()
    {
        // Removes the registrations made by init(), as the first one below would otherwise already
        // count as a replacement.
        registry.clear();
        RegistryLog log;
        registry.registerLazySingleton<FirstLeaf>([] { return std::make_unique<FirstLeaf>(); });
        QVERIFY(log.lines().isEmpty());

        auto replacement = std::make_unique<FirstLeaf>();
        // The address is taken before ownership moves to the registry, to compare with what the
        // lookup returns.
        FirstLeaf *used = replacement.get();
        // A ready-made instance replaces a lazy factory, so the rule holds across the two kinds of
        // registration.
        registry.registerSingleton<FirstLeaf>(std::move(replacement));
        QCOMPARE(log.lines().size(), 1);
        // The type is in this file's anonymous namespace, which its full name includes.
        QVERIFY(log.lines().at(0).endsWith(u"::FirstLeaf registered again: the new registration wins"));
        QCOMPARE(&registry.get<FirstLeaf>(), used);
    }

    void lookupOfAnUnregisteredTypeFails()
    {
        registry.clear();
        // After clear() the types that init() registered are unknown again, and a lookup throws
        // instead of returning a reference to nothing.
        QVERIFY_THROWS_EXCEPTION(TavrinError, registry.get<FirstLeaf>());
    }

private:
    ServiceRegistry registry;
};

// No display is needed, but the deferred deletion above does need the event loop that the core
// application provides.
QTEST_GUILESS_MAIN(ServiceRegistryTest)
#include "test_service_registry.moc"
