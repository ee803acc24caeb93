#include "panel/bencherror.h"
#include "store/handin.h"
#include "store/store.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// What is kept of all units that were tested.
class TestUnits : public QObject {
    Q_OBJECT
private slots:
    void history_data();
    void history();
    void storeAway();
};

// A run of one level with a battery and a failing or passing step.
static QJsonObject record(const QString &machine, const QString &semi, const QString &begun,
                          const QString &level, bool passed)
{
    const QJsonObject battery{
        {"name", "battery"}, {"unit", "mV"}, {"value", 3000}, {"min", 2950}, {"max", 3600}};
    const QJsonObject touch{{"name", "touched x"}, {"unit", "px"}, {"value", 400}};
    const QJsonArray faults = passed ? QJsonArray() : QJsonArray{"=1, \"x\""};
    const QJsonObject step{{"name", "DDR'); DROP TABLE runs; --"},
                           {"code", "8500"},
                           {"ms", 12.5},
                           {"prescribedMs", 10},
                           {"tries", 2},
                           {"passed", passed},
                           {"faults", faults},
                           {"meaning", QString("zero") + QChar(0)},
                           {"values", QJsonArray{battery, touch}}};
    return {{"format", 1},
            {"unit", QJsonObject{{"machineId", machine}, {"semiId", semi}}},
            {"host", "line-1"},
            {"begun", begun},
            {"ended", begun},
            {"passed", passed},
            {"levels",
             QJsonArray{
                 QJsonObject{{"level", level}, {"passed", passed}, {"steps", QJsonArray{step}}}}}};
}

// A, known by its semi-finished ID first, passes ICT, fails T1 and passes it the next day, which
// had begun nowhere else; B passes T1 at once.
static const QVector<QJsonObject> runs = {
    record("", "S1", "2026-11-20T09:00:00+09:00", "ICT", true),
    record("A", "S1", "2026-11-20T10:00:00+09:00", "T1", false),
    record("B", "S2", "2026-11-20T11:00:00+09:00", "T1", true),
    record("A", "S1", "2026-11-21T00:30:00+09:00", "T1", true),
};

void TestUnits::history_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("SQLite") << false;
    QTest::newRow("PostgreSQL") << true;
}

// A PostgreSQL of its own in a temporary folder, which only its own socket leads to.
class Server {
public:
    Server()
    {
        const QDir versions("/usr/lib/postgresql");
        const QStringList found = versions.entryList({"1*"});
        QVERIFY2(!found.isEmpty(), "PostgreSQL is not there: packages.txt names it");
        bin_ = versions.filePath(found.last()) + "/bin/";
        if (geteuid() == 0) { // which it refuses to run as
            run("chown", {"postgres", folder_.path()});
        }
        run(bin_ + "initdb",
            {"--no-sync", "-A", "trust", "-U", "line", "-D", folder_.filePath("data")});
        run(bin_ + "pg_ctl",
            {"-w", "-D", folder_.filePath("data"), "-l", folder_.filePath("log"), "-o",
             "-c fsync=off -c listen_addresses= -k " + folder_.path(), "start"});
        run(bin_ + "psql", // where this user's tables go
            {"-h", folder_.path(), "-U", "line", "-d", "postgres", "-c", "CREATE SCHEMA line"});
    }
    ~Server()
    {
        run(bin_ + "pg_ctl", {"-w", "-m", "fast", "-D", folder_.filePath("data"), "stop"});
    }
    QString store() const
    {
        return "postgresql://line@/postgres?host=" + folder_.path();
    }

private:
    static void run(QString program, QStringList arguments)
    {
        if (geteuid() == 0 && program != "chown") {
            arguments = QStringList{"-u", "postgres", "--", program} + arguments;
            program = "runuser";
        }
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        QVERIFY2(process.waitForFinished(240000) && process.exitCode() == 0,
                 process.readAllStandardError());
    }

    QTemporaryDir folder_;
    QString bin_;
};

void TestUnits::history()
{
    QFETCH(bool, server);
    QTemporaryDir folder;
    std::unique_ptr<Server> postgres(server ? new Server : nullptr);
    const QString where = server ? postgres->store() : folder.filePath("a/units.sqlite");
    Store store(where);
    QCOMPARE(store.add(runs), 4);
    QCOMPARE(Store(where).add(runs), 0); // handed in twice
    QCOMPARE(historyOf(store, "b").size(), 1);
    const QVector<QVariantMap> ofA = historyOf(store, "A"); // its time before the ID included
    QCOMPARE(ofA.size(), 3);
    QCOMPARE(findings(store, ofA[1]),
             QStringList({"DDR'); DROP TABLE runs; --: =1, \"x\"", "battery 3000 mV (2950 to 3600)",
                          "touched x 400 px"}));
    QCOMPARE(latestTests(store, {"2026-11-21", "2026-11-21"}, 9).size(), 1); // the line's own day
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeCsv(store, "steps", {}, "A", &buffer);
    const QList<QByteArray> csv = buffer.data().trimmed().split('\n');
    QCOMPARE(csv.size(), 3);
    QVERIFY2(csv[1].contains(",12.5,10,2,0,\"'=1, \"\"x\"\"\","), csv[1]);
    const QJsonObject yield = yieldOf(store, {});
    QCOMPARE(yield["first"].toArray(),
             QJsonArray({QJsonArray{"2026-11-20", "line-1", "ICT", 1, 1},
                         QJsonArray{"2026-11-20", "line-1", "T1", 2, 1}}));
    QCOMPARE(yield["retests"].toArray(),
             QJsonArray({QJsonArray{"ICT", 1, 1, 1}, QJsonArray{"T1", 1, 1, 1},
                         QJsonArray{"T1", 2, 1, 1}}));
    QCOMPARE(yield["failures"].toArray().size(), 1);
    QCOMPARE(yield["values"].toArray()[2],
             (QJsonArray{"T1", "battery", "mV", 2950, 3600, 3000, 3}));
    QCOMPARE(yield["values"].toArray()[3],
             (QJsonArray{"T1", "touched x", "px", QJsonValue(), QJsonValue(), 400, 3}));
    QVERIFY(yieldOf(store, {"2026-11-21", "9999"})["first"].toArray().isEmpty()); // a retest only
}

// A run is not lost with its store, nor handed in to another; a broken file stops nothing.
void TestUnits::storeAway()
{
    QTemporaryDir folder;
    const QString base = folder.path(), store = base + "/server/units", other = base + "/other";
    QFile nothing(base + "/server");
    QVERIFY(nothing.open(QIODevice::WriteOnly));
    QVERIFY(QDir::setCurrent(base));
    storeRuns({{base + "/A/1", runs[1]}}, "server/units", base); // the same, named otherwise
    QVERIFY_EXCEPTION_THROWN(handInWaiting(store, base), BenchError);
    QCOMPARE(handInWaiting(other, base), 0);
    const QFileInfoList waiting = QDir(base + "/waiting").entryInfoList({"units-*"});
    QCOMPARE(waiting.size(), 1);
    QFile broken(waiting[0].filePath() + "/0.json");
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("{\"format\": 1"));
    QVERIFY(nothing.remove());
    storeRuns({{base + "/B/1", runs[2]}}, store, base);
    QCOMPARE(QDir(waiting[0].filePath()).entryList(QDir::Files), QStringList("0.json"));
    const QVector<QVariantMap> tests = latestTests(*std::make_unique<Store>(store), {}, 9);
    QCOMPARE(tests.size(), 2);
    QCOMPARE(tests[0]["report"].toString(), base + "/A/1");
    const QString full = base + "/full"; // nothing half is kept there to be handed in
    rlimit before;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit little{100, before.rlim_max};
    signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &little), 0);
    storeRuns({{full + "/C/1", runs[3]}}, full + "/units.sqlite", full);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
    QCOMPARE(handInWaiting(other, full), 0);
    QVERIFY(!QDirIterator(full, {"*.json"}, QDir::Files, QDirIterator::Subdirectories).hasNext());
    QFile report(base + "/report.json"); // which does not know its folder: the same run
    QVERIFY(report.open(QIODevice::WriteOnly));
    QVERIFY(report.write(QJsonDocument(runs[1]).toJson()) > 0 && report.flush());
    QCOMPARE(handIn(store, {report.fileName()}), 0);
    QCOMPARE(Store::nameOf("postgresql://line:secret@host/units?password=secret"),
             QString("postgresql://line@host/units"));
}

QTEST_GUILESS_MAIN(TestUnits)
#include "tst_units.moc"
