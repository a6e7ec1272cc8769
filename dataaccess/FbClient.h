#pragma once

// Thin C++ layer over the Firebird 3 client library (fbclient, ibase.h API).
//
// Three objects, each releasing its handle in its destructor whatever happened:
//   FbAttachment  - one database attachment (create / attach / detach / drop, information items)
//   FbTransaction - one transaction of an attachment (several may run on one attachment)
//   FbStatement   - one prepared statement run inside a transaction, with ":NAME" parameters
//
// Database strings:
//   "/path/db.fdb"              opened by the embedded engine in this process (no server)
//   "xnet:///path/db.fdb"       there is no XNET on Linux: the path after the prefix is opened embedded
//   "inet://host[:port]/path"   a Firebird server over TCP (the client library parses this form)
//   "host[/port]:path"          the classic remote form, passed unchanged
//
// Values travel as QVariant:
//   SMALLINT, INTEGER           int
//   BIGINT                      qlonglong
//   NUMERIC/DECIMAL (scale > 0) FbDecimal: the exact scaled integer and its scale, never a double.
//                               QVariant::toString() gives "-12.50", toDouble() a double (converters
//                               registered on first use of this layer).
//   FLOAT                       double, through the float's shortest decimal form (0.1 reads 0.1)
//   DOUBLE PRECISION            double
//   CHAR, VARCHAR               QString (UTF-8 decoded, also for character set NONE; bytes that are not
//                               valid UTF-8 are read as Windows-1252; CHAR right-trimmed);
//                               QByteArray for character set OCTETS
//   DATE, TIME, TIMESTAMP       QDate, QTime, QDateTime (local, no time zone; milliseconds kept)
//   BOOLEAN                     bool
//   BLOB sub-type 1 (text)      QString (decoded like VARCHAR)
//   BLOB other sub-types        QByteArray
//   ARRAY                       the text "(Array)": arrays are neither read nor written
//   NULL                        a null QVariant of the column's type (QVariant(QMetaType(...)))
//
// storedValue() gives the same, except where the Qt type shows only part of what the column holds:
// a TIME or TIMESTAMP with tenths of milliseconds, NONE text with bytes beyond ASCII, an array. There
// it is an FbStoredValue with the column's own bytes, which binds back to exactly what was read.
//
// Text for a character set NONE column or parameter is written the way it is read: with the option
// noneCharset "WIN1252" (the default) as Windows-1252 when every character has a byte there (so the
// suite's Windows programs read it), otherwise as UTF-8; with "UTF8" always as UTF-8.
//
// Parameters are bound from QVariant the same way; a value of another kind than the parameter's is sent
// as it is (a QString as text, an integer as BIGINT, ...) and the server converts it, so a value it
// cannot convert fails with Firebird's own message ("conversion error from string ...").
//
// Every failure raises EFbError: an EVlrError whose message is Firebird's own text (fb_interpret, lines
// joined by "\n"), with the SQLCODE and the first gds code of the status vector.

#include "BcdVlr.h"
#include "VlrError.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <memory>

class EFbError : public EVlrError
{
public:
    EFbError(const QString &message, int sqlCode, long gdsCode);

    int sqlCode() const { return m_sqlCode; }
    long gdsCode() const { return m_gdsCode; }

private:
    int m_sqlCode;
    long m_gdsCode;
};

// An exact NUMERIC/DECIMAL value: value * 10^-scale ("12.50" is {1250, 2}); the dataset framework's
// exact decimal, so that fields keep what the layer reads.
using FbDecimal = TBcd;

// Firebird SQL types of a column or parameter (ibase.h SQL_* values without the nullable bit).
enum class FbType : int {
    Text = 452,      // CHAR
    Varying = 448,   // VARCHAR
    Short = 500,     // SMALLINT (or NUMERIC with scale when scale != 0)
    Long = 496,      // INTEGER
    Int64 = 580,     // BIGINT
    Float = 482,
    Double = 480,
    Timestamp = 510,
    Blob = 520,
    Array = 540,
    Date = 570,
    Time = 560,
    Boolean = 32764,
    Null = 32766,
};

struct FbColumn
{
    QString name;       // field name in its relation (empty for expressions)
    QString alias;      // name the query gives the column
    QString relation;   // table or view, empty for expressions
    QString owner;
    FbType type = FbType::Varying;
    int subType = 0;    // BLOB sub-type; for CHAR/VARCHAR the character set id (0 NONE, 1 OCTETS, 4 UTF8)
    int charSet = 0;    // character set id of CHAR, VARCHAR and text BLOB
    int byteLength = 0; // buffer length reported by the server
    int length = 0;     // for CHAR/VARCHAR: length in characters; otherwise the byte length
    int scale = 0;      // digits after the point (positive: NUMERIC(15,2) has scale 2)
    bool nullable = true;

    bool isExactNumeric() const;  // SMALLINT/INTEGER/BIGINT with a scale: NUMERIC/DECIMAL
    bool isTextBlob() const { return type == FbType::Blob && subType == 1; }
};

// Transaction isolation, as the suite names its levels.
enum class FbIsolation {
    ReadCommitted,             // read_committed rec_version write nowait
    ReadOnlyReadCommitted,     // read_committed rec_version read nowait
    Snapshot,                  // concurrency write nowait
    TableStability,            // consistency write nowait
    ReadOnlyTableStability,    // consistency read nowait
    Custom                     // only the given parameter lines
};

class FbAttachment
{
public:
    FbAttachment();
    ~FbAttachment();                        // detaches, ignoring errors
    FbAttachment(const FbAttachment &) = delete;
    FbAttachment &operator=(const FbAttachment &) = delete;

    struct Options {
        QString user = QStringLiteral("SYSDBA");
        QString password;
        QString charset = QStringLiteral("UTF8");
        QString role;
        // How text of character set NONE columns is written: "WIN1252" or "UTF8" (see above).
        QString noneCharset = QStringLiteral("WIN1252");
        int pageSize = 0;           // create only; 0 = the engine's default
        // Further DPB lines "name=value" (isc_dpb_ prefix optional): user_name, password, lc_ctype,
        // sql_role_name, connect_timeout, num_buffers, sql_dialect. Later lines override the fields above.
        QStringList params;
    };

    void attach(const QString &database, const Options &options);
    void create(const QString &database, const Options &options);
    void detach();
    void drop();                            // drops the attached database and detaches
    bool isAttached() const;
    QString database() const;               // the string given to attach/create

    // Database information items (isc_database_info). rawInfo returns the server's answer unparsed.
    QByteArray rawInfo(const QByteArray &items) const;
    QStringList firebirdVersions() const;   // item 103, one text per layer ("LI-V3.0.11.33637 Firebird 3.0")
    int infoInteger(char item) const;       // a numeric item: 32 ODS major, 33 ODS minor, 4 allocation ...
    QStringList userNames() const;          // item 53, one entry per attachment

    // The "3.0.11.33637" part of a server version text like "LI-V3.0.11.33637 Firebird 3.0": from the
    // digits before the first "." to the first space. Empty when there is no such part.
    static QString extractVersionNumber(const QString &versionText);
    static QString clientVersion();         // isc_get_client_version, e.g. "LI-V6.3.11.33637 Firebird 3.0"
    static int clientMajorVersion();
    static int clientMinorVersion();
    // The path handed to the client library for a database string (xnet:// -> plain path).
    static QString clientPath(const QString &database);

    struct State;
    std::shared_ptr<State> state() const { return m_state; }

private:
    std::shared_ptr<State> m_state;
    QString m_database;
};

class FbTransaction
{
public:
    explicit FbTransaction(FbAttachment &attachment);
    ~FbTransaction();                       // rolls back when still active, ignoring errors
    FbTransaction(const FbTransaction &) = delete;
    FbTransaction &operator=(const FbTransaction &) = delete;

    // Parameter lines: "read_committed", "rec_version", "no_rec_version", "concurrency", "consistency",
    // "read", "write", "wait", "nowait", "lock_timeout=N", "autocommit", "no_auto_undo"
    // (an "isc_tpb_" prefix is accepted). With FbIsolation::Custom only these lines count; with another
    // level they are added after the level's own. An unknown line raises EFbError before starting.
    void start(FbIsolation isolation = FbIsolation::ReadCommitted, const QStringList &params = {});
    void commit();
    void rollback();
    void commitRetaining();
    void rollbackRetaining();
    bool isActive() const;

    void savepoint(const QString &name);
    void rollbackToSavepoint(const QString &name);
    void releaseSavepoint(const QString &name);
    void executeImmediate(const QString &sql);

    static QByteArray buildTpb(FbIsolation isolation, const QStringList &params);

    FbAttachment &attachment() const { return *m_attachment; }
    struct State;
    std::shared_ptr<State> state() const { return m_state; }

private:
    FbAttachment *m_attachment;
    std::shared_ptr<State> m_state;
};

class FbStatement
{
public:
    FbStatement(FbAttachment &attachment, FbTransaction &transaction);
    ~FbStatement();                         // closes the cursor and frees the statement
    FbStatement(const FbStatement &) = delete;
    FbStatement &operator=(const FbStatement &) = delete;

    enum class Kind { Unknown, Select, SelectForUpdate, Insert, Update, Delete, Ddl, ExecProcedure, Other };

    // ":NAME" markers become positional parameters. String literals, quoted identifiers and comments
    // are skipped; one name may appear several times and takes one value. With paramCheck false the
    // text is sent unchanged (for PSQL blocks whose ":var" must stay).
    void prepare(const QString &sql, bool paramCheck = true);
    bool isPrepared() const;
    QString sql() const { return m_sql; }
    Kind kind() const { return m_kind; }

    // Pure conversion used by prepare: fills names (one per "?" in order, upper-case unless quoted).
    static QString convertNamedParameters(const QString &sql, QStringList &names);

    // Parameters: distinct names in order of first appearance; setParam by name sets every occurrence.
    QStringList paramNames() const;
    int paramCount() const;                 // positional markers
    FbColumn paramInfo(int position) const;
    void setParam(const QString &name, const QVariant &value);   // EFbError when the name is unknown
    void setParam(int position, const QVariant &value);
    void clearParams();                     // all NULL

    // Runs the statement. A select opens a cursor read with fetch(); an EXECUTE PROCEDURE with outputs
    // yields one row.
    void execute();
    bool fetch();                           // false at the end (the cursor is then closed)
    void closeCursor();
    bool cursorOpen() const;
    qint64 rowsAffected() const;            // insert/update/delete counts of the last execute

    const QVector<FbColumn> &columns() const;
    int columnIndex(const QString &alias) const;  // -1 when missing; exact first, then case-insensitive
    // The current row's values stay valid until the next fetch, execute or prepare.
    const QVariant &value(int column) const;
    const QVariant &value(const QString &alias) const;
    // The value with the column's own bytes where value() shows only part of it (see above).
    const QVariant &storedValue(int column) const;
    bool isNull(int column) const;

    // The row's blob id for a blob column, to read later with readBlob (eight bytes, empty when NULL).
    QByteArray blobId(int column) const;
    QByteArray readBlob(const QByteArray &blobId) const;
    QByteArray writeBlob(const QByteArray &content) const; // new blob in the transaction, returns its id

    // Reads blob columns at fetch (default). Off: value() of a blob column is its id (QByteArray of 8).
    void setFetchBlobs(bool on) { m_fetchBlobs = on; }

    struct Impl;

private:
    const QVariant &rowValue(int column) const;

    FbAttachment *m_attachment;
    FbTransaction *m_transaction;
    std::unique_ptr<Impl> d;
    QString m_sql;
    Kind m_kind = Kind::Unknown;
    bool m_fetchBlobs = true;
};

// A value read that its Qt type shows only in part, with the bytes the column holds: ISC_TIME,
// ISC_TIMESTAMP, the text's bytes (CHAR, VARCHAR or text BLOB), an array's id.
struct FbStoredValue
{
    QVariant shown;
    QByteArray bytes;
    FbType type = FbType::Varying;
};
Q_DECLARE_METATYPE(FbStoredValue)

// Bytes as UTF-8 when they are valid UTF-8, otherwise as Windows-1252 (the suite's ANSI code page,
// what its Windows programs write): how this layer reads text of character set NONE.
QString fbDecodeText(QByteArrayView bytes);

// The value a stored value shows; any other value unchanged.
QVariant fbShownValue(const QVariant &value);

// Converts a fetched value or a bound value's text as this layer does; used by the higher classes.
QVariant fbNullOf(const FbColumn &column);
