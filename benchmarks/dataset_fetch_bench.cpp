// Fetching 100,000 rows of a four-column table (INTEGER, VARCHAR(40), NUMERIC(15,2), DATE) from an
// embedded database: the query dataset's open against the same query through plain fbclient calls
// (prepare, describe, execute, fetch into the engine's buffers, read each column), in a transaction
// of the dataset's kind. The access layer's statement alone runs too, so the figures split what the
// dataset adds from what the layer under it costs. They run in turns, round by round, on one
// database; the dataset runs as a screen reopens it (its defaults cached), and its rows are freed
// outside the timing. The dataset keeps the NUMERIC column as exact decimals, as every screen does.
#include "DAIBCDataSet.h"
#include "DAIBCDatabase.h"
#include "FbClient.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 9;
const char *const kQuery = "SELECT ID, NOMBRE, SALDO, ALTA FROM CLIENTES";

struct Timing
{
    double best = 0;
    double median = 0;
};

// Firebird marks an error by a status vector starting 1 with a nonzero code in the next slot.
// fb_interpret advances the pointer it is given, so it gets a copy, and only the first message is
// read.
void check(const ISC_STATUS *status, const char *what)
{
    if (status[0] == 1 && status[1] != 0) {
        char text[512];
        const ISC_STATUS *vector = status;
        fb_interpret(text, sizeof text, &vector);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// The same query through the client library's own calls; returns a checksum of what it read so the
// reads cannot be left out.
class PlainFetch
{
public:
    // The parameter buffer is a version byte followed by items, each a tag, a one-byte length and
    // the value. Each value must therefore stay under 256 bytes.
    explicit PlainFetch(const QByteArray &path)
    {
        std::string dpb;
        dpb += char(isc_dpb_version1);
        const auto add = [&dpb](char item, const std::string &value) {
            dpb += item;
            dpb += char(value.size());
            dpb += value;
        };
        add(isc_dpb_user_name, "SYSDBA");
        add(isc_dpb_lc_ctype, "UTF8");
        isc_attach_database(m_status, 0, path.constData(), &m_db, short(dpb.size()), dpb.data());
        check(m_status, "attach");
    }

    ~PlainFetch()
    {
        if (m_db)
            isc_detach_database(m_status, &m_db);
    }

    // Each call is one full pass in its own transaction and statement, both freed before it
    // returns. The checksum sums IDs, scaled balances, dates and name lengths plus each name's
    // last byte.
    long long run()
    {
        isc_tr_handle tr = 0;
        // The buffer is static, so it is built only once across rounds.
        static char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_write,
                             isc_tpb_nowait};
        isc_start_transaction(m_status, &tr, 1, &m_db, short(sizeof tpb), tpb);
        check(m_status, "start");
        isc_stmt_handle stmt = 0;
        isc_dsql_allocate_statement(m_status, &m_db, &stmt);
        check(m_status, "allocate");

        // calloc zeroes the descriptor. Four slots fit the query's four columns, so prepare can
        // describe every column into it without a second describe.
        XSQLDA *out = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(4)));
        out->version = SQLDA_VERSION1;
        out->sqln = 4;
        isc_dsql_prepare(m_status, &tr, &stmt, 0, kQuery, SQL_DIALECT_V6, out);
        check(m_status, "prepare");
        std::vector<std::vector<char>> buffers(out->sqld);
        std::vector<short> nulls(out->sqld);
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR &var = out->sqlvar[i];
            // Two extra bytes leave room for a VARYING column's length prefix ahead of its sqllen
            // text bytes.
            buffers[i].resize(var.sqllen + 2);
            var.sqldata = buffers[i].data();
            // Fetch sets the indicator negative for a NULL; the read loop skips those columns.
            var.sqlind = &nulls[i];
        }
        // The query has no parameters, so no input descriptor is passed.
        isc_dsql_execute(m_status, &tr, &stmt, SQL_DIALECT_V6, nullptr);
        check(m_status, "execute");

        long long checksum = 0;
        // Fetch returns 0 for each row and 100 at the end of the cursor. Any other value also ends
        // the loop, and the check that follows throws only if the status vector holds an error.
        while (isc_dsql_fetch(m_status, &stmt, SQL_DIALECT_V6, out) == 0) {
            for (int i = 0; i < out->sqld; ++i) {
                const XSQLVAR &var = out->sqlvar[i];
                if (nulls[i] < 0)
                    continue;
                // The low bit of sqltype only marks the column nullable, so it is cleared before
                // matching.
                switch (var.sqltype & ~1) {
                case SQL_LONG: checksum += *reinterpret_cast<const ISC_LONG *>(var.sqldata); break;
                // In dialect 3, NUMERIC(15,2) arrives as a scaled 64-bit integer. For example,
                // SALDO 3.75 is read as 375.
                case SQL_INT64: checksum += *reinterpret_cast<const ISC_INT64 *>(var.sqldata); break;
                case SQL_TYPE_DATE: checksum += *reinterpret_cast<const ISC_DATE *>(var.sqldata); break;
                case SQL_VARYING: {
                    const short length = *reinterpret_cast<const short *>(var.sqldata);
                    // For example, a 20-byte name adds 20 plus the byte at sqldata[21], the last
                    // character after the prefix.
                    checksum += length + static_cast<unsigned char>(var.sqldata[2 + length - 1]);
                    break;
                }
                default: break;
                }
            }
        }
        check(m_status, "fetch");
        // DSQL_drop releases the handle itself, and the descriptor is freed only after it.
        isc_dsql_free_statement(m_status, &stmt, DSQL_drop);
        std::free(out);
        isc_commit_transaction(m_status, &tr);
        check(m_status, "commit");
        return checksum;
    }

private:
    ISC_STATUS_ARRAY m_status = {};
    isc_db_handle m_db = 0;
};

double elapsedMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The vector is taken by value and sorted. Best is the smallest time and median the middle one:
// with nine rounds, index 4. It needs at least one time.
Timing summary(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The embedded engine keeps its lock files where this variable points. Unless the caller
    // already chose a place, it goes inside the temporary folder, removed with it.
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", dir.filePath(QStringLiteral("lock")).toLocal8Bit());
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));

    try {
        TvlrDADatabase db;
        db.SetDBName(path);
        db.CreateDatabase();
        db.ExecSQL(QStringLiteral("CREATE TABLE CLIENTES (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40)"
                                  " DEFAULT 'Sin nombre', SALDO NUMERIC(15,2) DEFAULT 0, ALTA DATE)"));
        {
            // The rows are inserted and committed in a transaction of their own, so every later
            // transaction sees all of them.
            FbTransaction tr(db.Attachment());
            tr.start();
            FbStatement fill(db.Attachment(), tr);
            fill.prepare(QStringLiteral(
                             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN"
                             " INSERT INTO CLIENTES VALUES (:I, 'Cliente número ' || :I, :I * 1.25,"
                             " DATEADD(MOD(:I, 10000) DAY TO DATE '2000-01-01')); I = I + 1; END END")
                             .arg(kRows),
                         false);
            fill.execute();
            tr.commit();
        }

        TvlrDADataset dataset;
        dataset.SetConnection(&db);
        dataset.SetSQL({QString::fromLatin1(kQuery)});
        // A separate attachment to the same file, so the plain reads do not share the dataset's
        // handles.
        PlainFetch plain(QFile::encodeName(path));

        // First open reads the defaults from the server; later ones reuse them.
        auto start = std::chrono::steady_clock::now();
        // Only this open reads the defaults from the server, so it is timed apart from the rounds.
        dataset.Open();
        const double firstOpen = elapsedMs(start);
        if (dataset.RecordCount() != kRows)
            throw std::runtime_error("the dataset did not fetch every row");
        dataset.Close();
        // An untimed pass so the first timed plain run starts with the same warmed cache as the
        // dataset.
        plain.run();

        // The access layer's statement alone, in the dataset's transaction: what the dataset builds on.
        const auto layer = [&db] {
            FbStatement statement(db.Attachment(), db.DefaultTransaction()->Handle());
            statement.prepare(QString::fromLatin1(kQuery));
            statement.execute();
            long long sum = 0;
            while (statement.fetch())
                for (int i = 0; i < 4; ++i)
                    sum += statement.value(i).isNull() ? 0 : 1;
            return sum;
        };

        std::vector<double> datasetTimes, plainTimes, layerTimes;
        long long checksum = 0;
        // Each round runs the dataset, the plain reads and the layer in that order, so a busy
        // spell of the machine falls on all three.
        for (int round = 0; round < kRounds; ++round) {
            start = std::chrono::steady_clock::now();
            dataset.Open();
            datasetTimes.push_back(elapsedMs(start));
            // The close is outside the timing, so freeing the rows is not counted.
            dataset.Close();
            start = std::chrono::steady_clock::now();
            checksum += plain.run();
            plainTimes.push_back(elapsedMs(start));
            start = std::chrono::steady_clock::now();
            checksum += layer();
            layerTimes.push_back(elapsedMs(start));
        }
        // The dataset and the layer may leave the default transaction open; it is committed before
        // the database object goes away.
        if (db.DefaultTransaction()->InTransaction())
            db.DefaultTransaction()->Commit();

        const Timing ds = summary(datasetTimes);
        const Timing fb = summary(plainTimes);
        const Timing statement = summary(layerTimes);
        // Printing the checksum makes every value read part of the output.
        std::printf("fetch of %d rows x 4 columns, %d rounds in turns (checksum %lld)\n", kRows, kRounds, checksum);
        std::printf("%-22s %10s %10s\n", "ms", "best", "median");
        std::printf("%-22s %10.1f %10.1f\n", "dataset open", ds.best, ds.median);
        std::printf("%-22s %10.1f %10.1f\n", "plain fbclient", fb.best, fb.median);
        std::printf("%-22s %10.1f %10.1f\n", "FbStatement alone", statement.best, statement.median);
        // A ratio above 1 is the share the dataset costs over the client library's own calls.
        std::printf("%-22s %10.2f %10.2f  (target <= 1.5)\n", "dataset / plain", ds.best / fb.best, ds.median / fb.median);
        std::printf("%-22s %10.2f %10.2f\n", "FbStatement / plain", statement.best / fb.best,
                    statement.median / fb.median);
        std::printf("%-22s %10.2f %10.2f\n", "dataset / FbStatement", ds.best / statement.best,
                    ds.median / statement.median);
        std::printf("first open, defaults read from the server: %.1f ms\n", firstOpen);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "dataset_fetch_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
