/*
 * Wraps the Firebird client library's ISC API in attachment, transaction and statement objects.
 * FbAttachment turns its options into a connection parameter buffer and opens, creates or drops a
 * database. FbTransaction starts a transaction on that attachment from an isolation preset plus
 * flag lines. FbStatement prepares SQL with its :NAME markers turned into "?", binds QVariant
 * values by their own types, executes, and fetches rows into QVariant slots it reuses. Statements
 * share the attachment's and transaction's handle state through shared pointers, so a handle
 * cleared by commit or detach is seen as zero at the next prepare or execute. Every library call
 * goes through fb(), and each failed status becomes an EFbError.
 */
#include "FbClient.h"

#include "FbClientLibrary.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------------------------------
// Errors

EFbError::EFbError(const QString &message, int sqlCode, long gdsCode)
    : EVlrError(message)
    , m_sqlCode(sqlCode)
    , m_gdsCode(gdsCode)
{
}

namespace {

// The client library's functions. Without the library every call is a database error that says so.
const TFbClientLibrary &fb()
{
    // A null library pointer from FbClientLibrary becomes an EFbError with SQL and GDS codes 0, so
    // callers see a database error instead of a null call.
    if (const TFbClientLibrary *library = FbClientLibrary())
        return *library;
    throw EFbError(QStringLiteral("No se pudo cargar la biblioteca cliente de Firebird (%1).")
                       .arg(QLatin1String(kFbClientLibraryFile)),
                   0, 0);
}

// fb_interpret moves cursor through the status vector one message at a time. It returns 0 when no
// message is left, so the loop collects one line per message.
QString statusText(const ISC_STATUS *status)
{
    QStringList lines;
    const ISC_STATUS *cursor = status;
    char buffer[1024];
    // A message longer than the buffer is cut to its 1024 bytes.
    while (fb().fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines << QString::fromUtf8(buffer);
    return lines.join(QLatin1Char('\n'));
}

// A status reports failure when its first element is 1 (an error cluster) and the error code that
// follows it is not zero.
bool failed(const ISC_STATUS *status)
{
    return status[0] == 1 && status[1] != 0;
}

// The GDS code kept is status[1], the first error code. The SQL code is the library's mapping of
// the whole vector.
[[noreturn]] void raise(const ISC_STATUS *status)
{
    const int sqlCode = static_cast<int>(fb().isc_sqlcode(status));
    throw EFbError(statusText(status), sqlCode, static_cast<long>(status[1]));
}

void check(const ISC_STATUS *status)
{
    if (failed(status))
        raise(status);
}

// Errors found by this wrapper itself carry both codes as 0, which tells them apart from errors
// reported by the server.
[[noreturn]] void raiseOwn(const QString &message)
{
    throw EFbError(message, 0, 0);
}

// Runs on every FbAttachment construction, so the converters are in place before any value is
// bound or fetched through it.
void registerConverters()
{
    RegisterBcdConverters();
}

} // namespace

// Only integer storage with a positive scale counts; scale here is the negated sqlscale that
// describe stores. A NUMERIC(9,2) column stored as Long has scale 2 and is exact, while an
// INTEGER, with scale 0, is not.
bool FbColumn::isExactNumeric() const
{
    return (type == FbType::Short || type == FbType::Long || type == FbType::Int64) && scale > 0;
}

// Unwraps an FbStoredValue into the value it shows; any other variant comes back unchanged.
QVariant fbShownValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<FbStoredValue>())
        return static_cast<const FbStoredValue *>(value.constData())->shown;
    return value;
}

// Returns a null QVariant of the same type that fetch gives the column's non-null values, so every
// row of a column shares one metaType. For example, an exact Int64 column gives a null FbDecimal
// and a text blob a null QString; an unlisted type gives an invalid QVariant.
QVariant fbNullOf(const FbColumn &column)
{
    switch (column.type) {
    case FbType::Short:
    case FbType::Long:
        return column.isExactNumeric() ? QVariant(QMetaType::fromType<FbDecimal>()) : QVariant(QMetaType::fromType<int>());
    case FbType::Int64:
        return column.isExactNumeric() ? QVariant(QMetaType::fromType<FbDecimal>()) : QVariant(QMetaType::fromType<qlonglong>());
    case FbType::Float:
    case FbType::Double:
        return QVariant(QMetaType::fromType<double>());
    case FbType::Date:
        return QVariant(QMetaType::fromType<QDate>());
    case FbType::Time:
        return QVariant(QMetaType::fromType<QTime>());
    case FbType::Timestamp:
        return QVariant(QMetaType::fromType<QDateTime>());
    case FbType::Boolean:
        return QVariant(QMetaType::fromType<bool>());
    case FbType::Blob:
        return column.isTextBlob() ? QVariant(QMetaType::fromType<QString>()) : QVariant(QMetaType::fromType<QByteArray>());
    case FbType::Text:
    case FbType::Varying:
        // Text of subtype 1 is fetched as raw bytes, so its null is a byte array too.
        return column.subType == 1 ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(QMetaType::fromType<QString>());
    default:
        return QVariant();
    }
}

// ---------------------------------------------------------------------------------------------------
// Attachment

struct FbAttachment::State
{
    // Zero means not attached. Every transaction and statement made on this attachment shares this
    // state.
    isc_db_handle handle = 0;
    bool noneAsWin1252 = true;   // text of NONE columns written as Windows-1252 where it can be
};

struct FbTransaction::State
{
    // Zero means no active transaction; statements share this state and read the handle again on
    // each call.
    isc_tr_handle handle = 0;
};

FbAttachment::FbAttachment()
    : m_state(std::make_shared<State>())
{
    registerConverters();
}

FbAttachment::~FbAttachment()
{
    // Destruction detaches quietly and ignores any failed status, because a destructor must not
    // throw.
    if (m_state->handle) {
        ISC_STATUS_ARRAY status;
        fb().isc_detach_database(status, &m_state->handle);
        m_state->handle = 0; // the engine keeps it when it fails (a dropped server): forget it anyway
    }
}

QString FbAttachment::clientPath(const QString &database)
{
    // No XNET on Linux: a local "xnet://" path is the same file opened by the embedded engine.
    if (database.startsWith(QLatin1String("xnet://"), Qt::CaseInsensitive))
        return database.mid(7);
    return database;
}

namespace {

// Each string item is written as tag, one length byte, then the bytes. A value longer than 255
// bytes cannot be encoded, so it raises instead of being cut.
void addDpbString(std::string &dpb, char tag, const QByteArray &value)
{
    if (value.size() > 255)
        raiseOwn(QStringLiteral("Parámetro de conexión demasiado largo."));
    dpb.push_back(tag);
    dpb.push_back(static_cast<char>(value.size()));
    dpb.append(value.constData(), value.size());
}

// Numeric items are written as tag, length 4, then the value in little-endian order one byte at a
// time, whatever the host's byte order; 8192 gives 00 20 00 00.
void addDpbInt(std::string &dpb, char tag, quint32 value)
{
    dpb.push_back(tag);
    dpb.push_back(4);
    for (int i = 0; i < 4; ++i)
        dpb.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The Options fields come first. Lines of options.params, written as name=value, then override the
// user, password, charset, role and page size, and add numeric items in the order given. Names are
// lowercased and may carry the isc_dpb_ prefix, so "ISC_DPB_NUM_BUFFERS = 2048" works. An unknown
// name raises with the whole line.
std::string buildDpb(const FbAttachment::Options &options, bool creating)
{
    QString user = options.user, password = options.password, charset = options.charset, role = options.role;
    int pageSize = options.pageSize;
    std::vector<std::pair<char, quint32>> numbers;
    for (const QString &line : options.params) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const int eq = trimmed.indexOf(QLatin1Char('='));
        // A line without "=" is a name with an empty value; a numeric item then gets 0 from
        // toUInt.
        QString name = (eq < 0 ? trimmed : trimmed.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : trimmed.mid(eq + 1).trimmed();
        if (name.startsWith(QLatin1String("isc_dpb_")))
            name = name.mid(8);
        if (name == QLatin1String("user_name") || name == QLatin1String("user"))
            user = value;
        else if (name == QLatin1String("password"))
            password = value;
        else if (name == QLatin1String("lc_ctype"))
            charset = value;
        else if (name == QLatin1String("sql_role_name"))
            role = value;
        else if (name == QLatin1String("page_size"))
            pageSize = value.toInt();
        else if (name == QLatin1String("connect_timeout"))
            numbers.push_back({isc_dpb_connect_timeout, value.toUInt()});
        else if (name == QLatin1String("num_buffers"))
            numbers.push_back({isc_dpb_num_buffers, value.toUInt()});
        else if (name == QLatin1String("sql_dialect"))
            numbers.push_back({isc_dpb_sql_dialect, value.toUInt()});
        else
            raiseOwn(QStringLiteral("Parámetro de conexión desconocido: %1").arg(line));
    }
    // An empty user, password, charset or role is not written at all.
    std::string dpb;
    dpb.push_back(isc_dpb_version1);
    if (!user.isEmpty())
        addDpbString(dpb, isc_dpb_user_name, user.toUtf8());
    if (!password.isEmpty())
        addDpbString(dpb, isc_dpb_password, password.toUtf8());
    if (!charset.isEmpty())
        addDpbString(dpb, isc_dpb_lc_ctype, charset.toUtf8());
    if (!role.isEmpty())
        addDpbString(dpb, isc_dpb_sql_role_name, role.toUtf8());
    // Names and texts are UTF-8 whatever the connection character set.
    dpb.push_back(isc_dpb_utf8_filename);
    dpb.push_back(0);
    // Page size, dialect 3 and the database character set are written only when creating; attach
    // leaves them out. A page size of zero or less leaves the page size item out.
    if (creating) {
        if (pageSize > 0)
            addDpbInt(dpb, isc_dpb_page_size, static_cast<quint32>(pageSize));
        addDpbInt(dpb, isc_dpb_sql_dialect, 3);
        if (!charset.isEmpty())
            addDpbString(dpb, isc_dpb_set_db_charset, charset.toUtf8());
    }
    // Numeric items from the lines go last, so during create a sql_dialect line is written after
    // the fixed dialect 3 item.
    for (const auto &[tag, value] : numbers)
        addDpbInt(dpb, tag, value);
    return dpb;
}

} // namespace

namespace {

// The embedded engine keeps its lock files in /tmp/firebird, which the first user to open a
// database makes for its own group: every other user is then refused. Such a user gets a lock
// folder of its own (the engine opens a database file exclusively, so users never share one
// through different lock folders).
void useAWritableLockFolder()
{
    // call_once makes the check and the environment change happen once per process, at the first
    // attach or create; later changes to /tmp/firebird are not noticed.
    static std::once_flag once;
    std::call_once(once, [] {
        // A FIREBIRD_LOCK already set in the environment is left as it is.
        if (!qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
            return;
        struct stat st;
        // Nothing changes when /tmp/firebird does not exist yet, or when this user may read, write
        // and enter it.
        const bool shared = ::stat("/tmp/firebird", &st) == 0;
        if (!shared || ::access("/tmp/firebird", R_OK | W_OK | X_OK) == 0)
            return;
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // The fallback is a folder in /tmp named with the effective user id. The runtime
        // directory's "firebird" subfolder replaces it only when the runtime directory is a
        // directory owned by this user.
        QString folder = QStringLiteral("/tmp/kornexa-firebird-%1").arg(::geteuid());
        if (!runtime.isEmpty() && ::stat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode)
            && st.st_uid == ::geteuid())
            folder = runtime + QStringLiteral("/firebird");
        const QByteArray native = QFile::encodeName(folder);
        ::mkdir(native.constData(), 0700);
        // Only a folder of this user's that nobody else may enter holds its locks.
        if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
            || (st.st_mode & 0077) != 0)
            return;
        // Reached only when the folder passed every check; otherwise FIREBIRD_LOCK stays unset.
        qputenv("FIREBIRD_LOCK", native);
    });
}

// Accepts only WIN1252 and UTF8, in any case; any other value raises before anything is connected.
bool noneAsWin1252(const QString &charset)
{
    if (charset.compare(QLatin1String("WIN1252"), Qt::CaseInsensitive) == 0)
        return true;
    if (charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
        return false;
    raiseOwn(QStringLiteral("Juego de caracteres no admitido para el texto de columnas NONE: %1 (WIN1252 o UTF8).")
                 .arg(charset));
}

} // namespace

// The NONE character set is checked and the lock folder chosen before any library call. The handle
// is stored only after the status check, so a failed attach leaves the object unattached and ready
// for another try.
void FbAttachment::attach(const QString &database, const Options &options)
{
    if (m_state->handle)
        raiseOwn(QStringLiteral("La base de datos ya está conectada."));
    m_state->noneAsWin1252 = noneAsWin1252(options.noneCharset);
    useAWritableLockFolder();
    const std::string dpb = buildDpb(options, false);
    const QByteArray path = clientPath(database).toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    // The path and buffer lengths are passed as short, so each must fit in 32767 bytes.
    fb().isc_attach_database(status, static_cast<short>(path.size()), path.constData(), &handle,
                        static_cast<short>(dpb.size()), dpb.data());
    check(status);
    m_state->handle = handle;
    m_database = database;
}

// Same steps as attach, but with the buffer items used only when creating; the final 0 is the
// database type argument.
void FbAttachment::create(const QString &database, const Options &options)
{
    if (m_state->handle)
        raiseOwn(QStringLiteral("La base de datos ya está conectada."));
    m_state->noneAsWin1252 = noneAsWin1252(options.noneCharset);
    useAWritableLockFolder();
    const std::string dpb = buildDpb(options, true);
    const QByteArray path = clientPath(database).toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    fb().isc_create_database(status, static_cast<short>(path.size()), path.constData(), &handle,
                        static_cast<short>(dpb.size()), dpb.data(), 0);
    check(status);
    m_state->handle = handle;
    m_database = database;
}

// When not attached this does nothing, while drop raises in that case.
void FbAttachment::detach()
{
    if (!m_state->handle)
        return;
    ISC_STATUS_ARRAY status;
    fb().isc_detach_database(status, &m_state->handle);
    if (failed(status)) {
        // A lost connection cannot be detached cleanly; the handle is gone for us either way.
        m_state->handle = 0;
        raise(status);
    }
    m_state->handle = 0;
}

// A failed drop keeps the handle, so the attachment stays usable; a successful one clears it.
void FbAttachment::drop()
{
    if (!m_state->handle)
        raiseOwn(QStringLiteral("La base de datos no está conectada."));
    ISC_STATUS_ARRAY status;
    fb().isc_drop_database(status, &m_state->handle);
    check(status);
    m_state->handle = 0;
}

bool FbAttachment::isAttached() const
{
    return m_state->handle != 0;
}

QString FbAttachment::database() const
{
    return m_database;
}

// Starts with 1024 bytes and asks again with a buffer four times larger while the answer reports
// truncation. It returns once an answer is complete or the buffer has reached 32000 bytes.
QByteArray FbAttachment::rawInfo(const QByteArray &items) const
{
    if (!m_state->handle)
        raiseOwn(QStringLiteral("La base de datos no está conectada."));
    QByteArray buffer(1024, '\0');
    for (;;) {
        ISC_STATUS_ARRAY status;
        fb().isc_database_info(status, &m_state->handle, static_cast<short>(items.size()), items.constData(),
                          static_cast<short>(buffer.size()), buffer.data());
        check(status);
        // A truncated answer ends with isc_info_truncated: ask again with room to spare.
        bool truncated = false;
        int pos = 0;
        // Walks the clusters (item, 2-byte length, data) only to find the end or truncation
        // marker; forEachInfo parses the answer again for its contents.
        while (pos < buffer.size()) {
            const char item = buffer.at(pos);
            if (item == isc_info_end)
                break;
            if (item == isc_info_truncated) {
                truncated = true;
                break;
            }
            const int len = fb().isc_vax_integer(buffer.constData() + pos + 1, 2);
            pos += 3 + len;
        }
        if (!truncated || buffer.size() >= 32000)
            return buffer;
        buffer.resize(buffer.size() * 4);
        // Zeroed again so bytes of the shorter answer cannot be mistaken for clusters of the next
        // one.
        buffer.fill('\0');
    }
}

namespace {

// Walks the item clusters of an information answer: item, 2-byte length, data.
template<typename F>
void forEachInfo(const QByteArray &answer, F f)
{
    // Stops at the end or truncation marker, or at a cluster whose stated length runs past the
    // answer, so only complete clusters reach f.
    int pos = 0;
    while (pos + 3 <= answer.size()) {
        const char item = answer.at(pos);
        if (item == isc_info_end || item == isc_info_truncated)
            break;
        const int len = fb().isc_vax_integer(answer.constData() + pos + 1, 2);
        if (pos + 3 + len > answer.size())
            break;
        f(item, answer.mid(pos + 3, len));
        pos += 3 + len;
    }
}

} // namespace

QStringList FbAttachment::firebirdVersions() const
{
    // The version data is a count byte followed by that many strings, each with a length byte. For
    // example, 02, 03 "abc", 02 "de" gives "abc" and "de"; a count larger than the data stops at
    // the data's end.
    const char items[] = {char(isc_info_firebird_version), char(isc_info_end)};
    QStringList versions;
    forEachInfo(rawInfo(QByteArray(items, 2)), [&](char item, const QByteArray &data) {
        if (item != char(isc_info_firebird_version) || data.isEmpty())
            return;
        const int count = static_cast<unsigned char>(data.at(0));
        int pos = 1;
        for (int i = 0; i < count && pos < data.size(); ++i) {
            const int len = static_cast<unsigned char>(data.at(pos));
            versions << QString::fromUtf8(data.mid(pos + 1, len));
            pos += 1 + len;
        }
    });
    return versions;
}

// Returns the integer of the cluster that matches item, read from however many bytes it has. If
// the cluster appears more than once the last one wins, and if it is missing the call raises.
int FbAttachment::infoInteger(char item) const
{
    const char items[] = {item, char(isc_info_end)};
    int result = 0;
    bool found = false;
    forEachInfo(rawInfo(QByteArray(items, 2)), [&](char got, const QByteArray &data) {
        if (got == item) {
            result = fb().isc_vax_integer(data.constData(), static_cast<short>(data.size()));
            found = true;
        }
    });
    if (!found)
        raiseOwn(QStringLiteral("El servidor no informó el dato %1 de la base de datos.").arg(int(item)));
    return result;
}

// Every matching cluster adds one name, read as a length byte and then that many bytes, and
// duplicates are kept.
QStringList FbAttachment::userNames() const
{
    const char items[] = {char(isc_info_user_names), char(isc_info_end)};
    QStringList names;
    forEachInfo(rawInfo(QByteArray(items, 2)), [&](char item, const QByteArray &data) {
        if (item == char(isc_info_user_names) && !data.isEmpty()) {
            const int len = static_cast<unsigned char>(data.at(0));
            names << QString::fromUtf8(data.mid(1, len));
        }
    });
    return names;
}

// Takes the digits just before the first dot and everything up to the next space, or to the end of
// the text. For example, "WI-V4.0.2 build" gives "4.0.2". It is empty when there is no dot or no
// digit right before it.
QString FbAttachment::extractVersionNumber(const QString &versionText)
{
    const int dot = versionText.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    int start = dot;
    while (start > 0 && versionText.at(start - 1).isDigit())
        --start;
    if (start == dot)
        return QString();
    int end = versionText.indexOf(QLatin1Char(' '), dot);
    if (end < 0)
        end = versionText.size();
    return versionText.mid(start, end - start);
}

QString FbAttachment::clientVersion()
{
    // The buffer is zeroed and its last byte set to 0, so the text ends within the 200 bytes
    // however much the library writes.
    char buffer[200] = {};
    fb().isc_get_client_version(buffer);
    buffer[sizeof buffer - 1] = 0;
    return QString::fromLocal8Bit(buffer);
}

int FbAttachment::clientMajorVersion()
{
    return fb().isc_get_client_major_version();
}

int FbAttachment::clientMinorVersion()
{
    return fb().isc_get_client_minor_version();
}

// ---------------------------------------------------------------------------------------------------
// Transaction

FbTransaction::FbTransaction(FbAttachment &attachment)
    : m_attachment(&attachment)
    , m_state(std::make_shared<State>())
{
}

// A transaction still active at destruction is rolled back, and any failure is ignored.
FbTransaction::~FbTransaction()
{
    if (m_state->handle) {
        ISC_STATUS_ARRAY status;
        fb().isc_rollback_transaction(status, &m_state->handle);
        m_state->handle = 0;
    }
}

// Starts with the preset's flags, each of them nowait, then appends one byte per flag line, so
// Custom with no lines is just the version byte. Lines are lowercased and may carry the isc_tpb_
// prefix, and repeated flags are appended as written.
QByteArray FbTransaction::buildTpb(FbIsolation isolation, const QStringList &params)
{
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    switch (isolation) {
    case FbIsolation::ReadCommitted:
        tpb.append(char(isc_tpb_read_committed)).append(char(isc_tpb_rec_version))
            .append(char(isc_tpb_write)).append(char(isc_tpb_nowait));
        break;
    case FbIsolation::ReadOnlyReadCommitted:
        tpb.append(char(isc_tpb_read_committed)).append(char(isc_tpb_rec_version))
            .append(char(isc_tpb_read)).append(char(isc_tpb_nowait));
        break;
    case FbIsolation::Snapshot:
        tpb.append(char(isc_tpb_concurrency)).append(char(isc_tpb_write)).append(char(isc_tpb_nowait));
        break;
    case FbIsolation::TableStability:
        tpb.append(char(isc_tpb_consistency)).append(char(isc_tpb_write)).append(char(isc_tpb_nowait));
        break;
    case FbIsolation::ReadOnlyTableStability:
        tpb.append(char(isc_tpb_consistency)).append(char(isc_tpb_read)).append(char(isc_tpb_nowait));
        break;
    case FbIsolation::Custom:
        break;
    }
    static const QHash<QString, char> flags = {
        {QStringLiteral("consistency"), char(isc_tpb_consistency)},
        {QStringLiteral("concurrency"), char(isc_tpb_concurrency)},
        {QStringLiteral("read_committed"), char(isc_tpb_read_committed)},
        {QStringLiteral("rec_version"), char(isc_tpb_rec_version)},
        {QStringLiteral("no_rec_version"), char(isc_tpb_no_rec_version)},
        {QStringLiteral("read"), char(isc_tpb_read)},
        {QStringLiteral("write"), char(isc_tpb_write)},
        {QStringLiteral("wait"), char(isc_tpb_wait)},
        {QStringLiteral("nowait"), char(isc_tpb_nowait)},
        {QStringLiteral("autocommit"), char(isc_tpb_autocommit)},
        {QStringLiteral("no_auto_undo"), char(isc_tpb_no_auto_undo)},
        {QStringLiteral("ignore_limbo"), char(isc_tpb_ignore_limbo)},
    };
    for (const QString &line : params) {
        QString name = line.trimmed().toLower();
        if (name.isEmpty())
            continue;
        QString value;
        const int eq = name.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = name.mid(eq + 1).trimmed();
            name = name.left(eq).trimmed();
        }
        if (name.startsWith(QLatin1String("isc_tpb_")))
            name = name.mid(8);
        // lock_timeout is the only item that takes a value. "lock_timeout=10" appends the tag,
        // length 4 and 10 as four little-endian bytes, and a missing or non-numeric value raises.
        if (name == QLatin1String("lock_timeout")) {
            bool ok = false;
            const uint seconds = value.toUInt(&ok);
            if (!ok)
                raiseOwn(QStringLiteral("Parámetro de transacción incorrecto: %1").arg(line));
            tpb.append(char(isc_tpb_lock_timeout)).append(char(4));
            for (int i = 0; i < 4; ++i)
                tpb.append(static_cast<char>((seconds >> (8 * i)) & 0xFF));
            continue;
        }
        const auto it = flags.constFind(name);
        // A known flag given a value, such as "read=1", is rejected just like an unknown name.
        if (it == flags.constEnd() || !value.isEmpty())
            raiseOwn(QStringLiteral("Parámetro de transacción desconocido: %1").arg(line));
        tpb.append(*it);
    }
    return tpb;
}

// The buffer is built before the attachment is checked, so a bad flag line raises even when not
// connected. The handle is stored only after a successful start.
void FbTransaction::start(FbIsolation isolation, const QStringList &params)
{
    if (m_state->handle)
        raiseOwn(QStringLiteral("La transacción ya está activa."));
    const QByteArray tpb = buildTpb(isolation, params);
    auto db = m_attachment->state();
    if (!db->handle)
        raiseOwn(QStringLiteral("La base de datos no está conectada."));
    ISC_STATUS_ARRAY status;
    isc_tr_handle handle = 0;
    // The transaction spans one database: a count of 1, the attachment's handle, then the buffer's
    // length and bytes.
    fb().isc_start_transaction(status, &handle, 1, &db->handle, static_cast<unsigned short>(tpb.size()), tpb.constData());
    check(status);
    m_state->handle = handle;
}

namespace {

void requireActive(isc_tr_handle handle)
{
    if (!handle)
        raiseOwn(QStringLiteral("La transacción no está activa."));
}

} // namespace

// A failed commit keeps the handle, so the transaction can still be rolled back.
void FbTransaction::commit()
{
    requireActive(m_state->handle);
    ISC_STATUS_ARRAY status;
    fb().isc_commit_transaction(status, &m_state->handle);
    check(status);
    m_state->handle = 0;
}

void FbTransaction::rollback()
{
    requireActive(m_state->handle);
    ISC_STATUS_ARRAY status;
    fb().isc_rollback_transaction(status, &m_state->handle);
    if (failed(status)) {
        // A rollback that fails (lost connection) still ends the transaction for us.
        m_state->handle = 0;
        raise(status);
    }
    m_state->handle = 0;
}

// Keeps the same handle open, so isActive stays true and statements keep using it.
void FbTransaction::commitRetaining()
{
    requireActive(m_state->handle);
    ISC_STATUS_ARRAY status;
    fb().isc_commit_retaining(status, &m_state->handle);
    check(status);
}

void FbTransaction::rollbackRetaining()
{
    requireActive(m_state->handle);
    ISC_STATUS_ARRAY status;
    fb().isc_rollback_retaining(status, &m_state->handle);
    check(status);
}

bool FbTransaction::isActive() const
{
    return m_state->handle != 0;
}

// Runs one statement in dialect 3 without preparing it, with no parameters and no output. The
// length 0 makes the library read the UTF-8 text up to its terminating zero, which QByteArray
// provides.
void FbTransaction::executeImmediate(const QString &sql)
{
    requireActive(m_state->handle);
    auto db = m_attachment->state();
    const QByteArray text = sql.toUtf8();
    ISC_STATUS_ARRAY status;
    fb().isc_dsql_execute_immediate(status, &db->handle, &m_state->handle, 0, text.constData(), SQL_DIALECT_V6, nullptr);
    check(status);
}

namespace {
// Plain identifiers are used as written, so the server folds them to uppercase as SQL does.
// Anything else is double-quoted with inner quotes doubled, so my point becomes "my point" and a"b
// becomes "a""b".
QString savepointName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (plain.match(name).hasMatch())
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

void FbTransaction::savepoint(const QString &name)
{
    executeImmediate(QStringLiteral("SAVEPOINT ") + savepointName(name));
}

void FbTransaction::rollbackToSavepoint(const QString &name)
{
    executeImmediate(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(name));
}

void FbTransaction::releaseSavepoint(const QString &name)
{
    executeImmediate(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(name));
}

// ---------------------------------------------------------------------------------------------------
// Statement

namespace {

// Frees with free to match the calloc in makeSqlda.
struct XsqldaDeleter
{
    void operator()(XSQLDA *p) const { std::free(p); }
};
using XsqldaPtr = std::unique_ptr<XSQLDA, XsqldaDeleter>;

// A zeroed descriptor with room for at least one variable, so a count of 0 still gives a
// descriptor; sqln tells the library how many slots it may fill.
XsqldaPtr makeSqlda(int count)
{
    const int n = std::max(count, 1);
    auto *p = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
    p->version = SQLDA_VERSION1;
    p->sqln = static_cast<ISC_SHORT>(n);
    return XsqldaPtr(p);
}

// Gives a character set's bytes per character, used to turn a text column's byte length into
// characters; unlisted sets count one byte.
int bytesPerChar(int charsetId)
{
    switch (charsetId) {
    case 4: return 4;   // UTF8
    case 3: return 3;   // UNICODE_FSS
    case 5: case 6: case 8: case 44: case 56: case 57: case 64: case 67: case 68: case 69:
        return 2;       // multi-byte Asian sets
    default: return 1;
    }
}

// The low bit of sqltype is the nullable flag, so it is stripped from the type, and scale is
// stored positive. For text, the low byte of the subtype is the character set and length counts
// characters, so a UTF8 column with sqllen 40 has length 10.
FbColumn describe(const XSQLVAR &v)
{
    FbColumn c;
    c.name = QString::fromUtf8(v.sqlname, v.sqlname_length);
    c.alias = QString::fromUtf8(v.aliasname, v.aliasname_length);
    c.relation = QString::fromUtf8(v.relname, v.relname_length);
    c.owner = QString::fromUtf8(v.ownname, v.ownname_length);
    c.type = static_cast<FbType>(v.sqltype & ~1);
    c.nullable = (v.sqltype & 1) != 0;
    c.byteLength = v.sqllen;
    c.scale = -v.sqlscale;
    c.subType = v.sqlsubtype;
    if (c.type == FbType::Text || c.type == FbType::Varying) {
        c.subType = v.sqlsubtype & 0xFF;
        c.charSet = c.subType;
        c.length = v.sqllen / bytesPerChar(c.subType);
    } else if (c.type == FbType::Blob) {
        // A blob's scale carries the character set of its text.
        c.charSet = v.sqlscale & 0xFF;
        c.scale = 0;
        c.length = v.sqllen;
    } else {
        c.length = v.sqllen;
    }
    return c;
}

// The alignment the client library gives a value of this SQL type in a message buffer. A layout that
// differs from the library's still reads right: the library then copies the values over, as it would
// into separate buffers.
int messageAlignment(int sqlType)
{
    // The low nullable bit is masked off first; every type not listed aligns to 4.
    switch (sqlType & ~1) {
    case SQL_TEXT:
    case SQL_BOOLEAN:
    case SQL_NULL:
        return 1;
    case SQL_VARYING:
    case SQL_SHORT:
        return 2;
    case SQL_INT64:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return 8;
    default:
        return 4;
    }
}

// Rounds offset up to a multiple of alignment; alignUp(5, 4) is 8 and alignUp(8, 4) stays 8.
int alignUp(int offset, int alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

// What a slot of the current row holds, so that reading it needs no type look-up.
enum class SlotHolds : unsigned char {
    Other,
    Scalar,   // a value of the column's number or date type, kept inside the QVariant
    Stored    // an FbStoredValue
};

// A number, boolean or date of a column into its row slot: over the last row's value of the same
// column it is written in place when the QVariant keeps it inside itself (a copy taken of it then has
// its own), otherwise the slot takes it anew.
template <typename T>
void putScalar(QVariant &slot, SlotHolds &holds, const T &value)
{
    // Scalar is set only by this function since the last prepare, and a column's T does not change
    // between prepares, so the cast reads the same type that was written.
    if (holds == SlotHolds::Scalar && !slot.data_ptr().is_shared) {
        *static_cast<T *>(const_cast<void *>(slot.constData())) = value;
        return;
    }
    // Otherwise a new QVariant replaces the slot, letting go of any text or stored value it held.
    slot = QVariant::fromValue(value);
    holds = SlotHolds::Scalar;
}

} // namespace

struct FbStatement::Impl
{
    // Zero until prepare allocates it; freeHandle drops it.
    isc_stmt_handle handle = 0;
    // The shared handle states, so a commit, detach or new start on those objects is seen here at
    // the next call.
    std::shared_ptr<FbAttachment::State> db;
    std::shared_ptr<FbTransaction::State> tr;
    // Its sqldata and sqlind are set on each execute to point into inBuffers and inNulls.
    XsqldaPtr in;
    // After prepare, its sqldata and sqlind point into outMessage.
    XsqldaPtr out;
    // One buffer per marker; each must live until the next execute because the input descriptor
    // points into it.
    std::vector<QByteArray> inBuffers;
    std::vector<short> inNulls;
    // quint64 elements make the block 8-byte aligned, as the 8-byte values in it need.
    std::vector<quint64> outMessage;   // the row's values and null flags (see prepare)
    QVector<FbColumn> columns;
    // Described bind parameters, indexed by marker position like paramValues.
    QVector<FbColumn> params;
    QStringList positionalNames;        // one per marker
    // Names in order of first appearance, without repeats; paramNames returns this list.
    QStringList distinctNames;
    std::vector<QVariant> paramValues;  // one per marker
    // The current row's values; fetch reuses these slots from row to row.
    std::vector<QVariant> row;
    std::vector<SlotHolds> slotHolds;       // what each slot of row holds
    bool cursorOpen = false;
    bool pendingSingleton = false;      // EXECUTE PROCEDURE output waiting for its one fetch
    // True only after a successful fetch; rowValue and blobId refuse to read otherwise.
    bool hasRow = false;
    qint64 affected = 0;

    // Drops the statement with DSQL_drop and ignores failure, so both the destructor and a failed
    // prepare can call it.
    void freeHandle()
    {
        if (handle) {
            ISC_STATUS_ARRAY status;
            fb().isc_dsql_free_statement(status, &handle, DSQL_drop);
            handle = 0;
        }
    }
};

// The shared states are captured once. A transaction committed and started again is still picked
// up, because start stores its new handle in the same State.
FbStatement::FbStatement(FbAttachment &attachment, FbTransaction &transaction)
    : m_attachment(&attachment)
    , m_transaction(&transaction)
    , d(std::make_unique<Impl>())
{
    d->db = attachment.state();
    d->tr = transaction.state();
}

// An open cursor is closed before the statement is dropped, and failures are ignored.
FbStatement::~FbStatement()
{
    if (d->cursorOpen && d->handle) {
        ISC_STATUS_ARRAY status;
        fb().isc_dsql_free_statement(status, &d->handle, DSQL_close);
    }
    d->freeHandle();
}

QString FbStatement::convertNamedParameters(const QString &sql, QStringList &names)
{
    names.clear();
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    const auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    const auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A literal or quoted identifier; a doubled quote stays inside it.
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated quote runs to the end of the text and the rest is copied.
            out += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // The newline is not consumed here; the default branch copies it.
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment takes the rest of the text.
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n
                   && (isNameStart(sql.at(i + 1)) || sql.at(i + 1) == QLatin1Char('"'))) {
            // A colon not followed by a letter, underscore or double quote, as in "::" or ":1",
            // falls to the default branch and is copied.
            int j = i + 1;
            QString name;
            if (sql.at(j) == QLatin1Char('"')) {
                const int close = sql.indexOf(QLatin1Char('"'), j + 1);
                // A colon and quote with no closing quote is not a marker: the colon is copied and
                // scanning resumes at the quote, which the literal branch then takes.
                if (close < 0) {
                    out += c;
                    ++i;
                    continue;
                }
                name = sql.mid(j + 1, close - j - 1);
                j = close + 1;
            } else {
                // After the first character, digits and "$" also belong to the name, so ":p_1$x"
                // names P_1$X.
                while (j < n && isNameChar(sql.at(j)))
                    ++j;
                name = sql.mid(i + 1, j - i - 1).toUpper();
            }
            names << name;
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Clears everything the previous statement left, then allocates and prepares a handle in the
// transaction, describes outputs and inputs, and lays out the fetch buffer. With paramCheck false
// the text goes to the server as written, and every "?" marker is named by its position.
void FbStatement::prepare(const QString &sql, bool paramCheck)
{
    closeCursor();
    d->freeHandle();
    d->columns.clear();
    d->params.clear();
    d->positionalNames.clear();
    d->distinctNames.clear();
    d->paramValues.clear();
    d->row.clear();
    d->slotHolds.clear();
    d->hasRow = false;
    m_sql = sql;
    m_kind = Kind::Unknown;

    QString text = sql;
    if (paramCheck)
        text = convertNamedParameters(sql, d->positionalNames);
    for (const QString &name : std::as_const(d->positionalNames))
        if (!d->distinctNames.contains(name))
            d->distinctNames << name;

    // Checked before any handle is allocated; a failure here leaves the statement unprepared, with
    // its earlier handle already freed.
    if (!d->db->handle)
        raiseOwn(QStringLiteral("La base de datos no está conectada."));
    if (!d->tr->handle)
        raiseOwn(QStringLiteral("La transacción no está activa."));

    ISC_STATUS_ARRAY status;
    isc_stmt_handle handle = 0;
    fb().isc_dsql_allocate_statement(status, &d->db->handle, &handle);
    check(status);
    d->handle = handle;

    // Prepared with room for 20 columns; a statement with more is described again into a
    // descriptor of the exact size.
    d->out = makeSqlda(20);
    const QByteArray utf8 = text.toUtf8();
    fb().isc_dsql_prepare(status, &d->tr->handle, &d->handle, 0, utf8.constData(), SQL_DIALECT_V6, d->out.get());
    // A failed prepare drops the new handle before raising, so isPrepared is false afterwards.
    if (failed(status)) {
        ISC_STATUS_ARRAY saved;
        std::memcpy(saved, status, sizeof saved);
        d->freeHandle();
        raise(saved);
    }
    if (d->out->sqld > d->out->sqln) {
        const int count = d->out->sqld;
        d->out = makeSqlda(count);
        fb().isc_dsql_describe(status, &d->handle, SQL_DIALECT_V6, d->out.get());
        check(status);
    }

    // Statement kind.
    const char typeItem[] = {isc_info_sql_stmt_type};
    // The answer is the item byte, a 2-byte length, then the statement type as an integer of that
    // length.
    char answer[16] = {};
    fb().isc_dsql_sql_info(status, &d->handle, sizeof typeItem, typeItem, sizeof answer, answer);
    check(status);
    // If the answer does not start with the type item, m_kind stays Unknown.
    if (answer[0] == isc_info_sql_stmt_type) {
        const int len = fb().isc_vax_integer(answer + 1, 2);
        switch (fb().isc_vax_integer(answer + 3, static_cast<short>(len))) {
        case isc_info_sql_stmt_select: m_kind = Kind::Select; break;
        case isc_info_sql_stmt_select_for_upd: m_kind = Kind::SelectForUpdate; break;
        case isc_info_sql_stmt_insert: m_kind = Kind::Insert; break;
        case isc_info_sql_stmt_update: m_kind = Kind::Update; break;
        case isc_info_sql_stmt_delete: m_kind = Kind::Delete; break;
        case isc_info_sql_stmt_ddl: m_kind = Kind::Ddl; break;
        case isc_info_sql_stmt_exec_procedure: m_kind = Kind::ExecProcedure; break;
        default: m_kind = Kind::Other; break;
        }
    }

    // Output buffer: one block laid out as the client library lays out its own message (each value at
    // its type's alignment, its null flag after it). The library then fetches straight into it instead
    // of into a message of its own that it copies over ours value by value on every row.
    const int outCount = d->out->sqld;
    // For example, a SMALLINT then a VARCHAR with sqllen 10 put data at 0 and its null flag at 2,
    // then data at 4 (12 bytes with the length word) and its flag at 16. That is a message length
    // of 18, held in 3 quint64.
    std::vector<int> dataOffsets(outCount);
    std::vector<int> nullOffsets(outCount);
    int messageLength = 0;
    for (int i = 0; i < outCount; ++i) {
        const XSQLVAR &v = d->out->sqlvar[i];
        int size = v.sqllen;
        if ((v.sqltype & ~1) == SQL_VARYING)
            size += 2;
        dataOffsets[i] = alignUp(messageLength, messageAlignment(v.sqltype));
        nullOffsets[i] = alignUp(dataOffsets[i] + size, int(alignof(short)));
        messageLength = nullOffsets[i] + int(sizeof(short));
    }
    // Rounded up to whole quint64 and zero-filled, so values at 8-aligned offsets are 8-aligned in
    // memory.
    d->outMessage.assign((messageLength + sizeof(quint64) - 1) / sizeof(quint64), 0);
    char *message = reinterpret_cast<char *>(d->outMessage.data());
    for (int i = 0; i < outCount; ++i) {
        XSQLVAR &v = d->out->sqlvar[i];
        d->columns << describe(v);
        v.sqldata = message + dataOffsets[i];
        v.sqlind = reinterpret_cast<short *>(message + nullOffsets[i]);
        // Every output is marked nullable so the library always writes the null flag that fetch
        // reads. describe ran first, so the column keeps its own nullable flag.
        v.sqltype |= 1;
    }

    // Input description.
    d->in = makeSqlda(std::max<int>(1, d->positionalNames.size()));
    fb().isc_dsql_describe_bind(status, &d->handle, SQL_DIALECT_V6, d->in.get());
    check(status);
    if (d->in->sqld > d->in->sqln) {
        const int count = d->in->sqld;
        d->in = makeSqlda(count);
        fb().isc_dsql_describe_bind(status, &d->handle, SQL_DIALECT_V6, d->in.get());
        check(status);
    }
    const int inCount = d->in->sqld;
    for (int i = 0; i < inCount; ++i)
        d->params << describe(d->in->sqlvar[i]);
    // Markers not written as ":NAME" ("?" in the text) get their position as name.
    while (d->positionalNames.size() < inCount) {
        // The names continue from the named markers' count, so with no names three markers are
        // called "0", "1" and "2".
        const QString name = QString::number(d->positionalNames.size());
        d->positionalNames << name;
        d->distinctNames << name;
    }
    // Values, buffers and null flags start unset, one per marker; an unset value binds as NULL.
    d->paramValues.assign(inCount, QVariant());
    d->inBuffers.assign(inCount, QByteArray());
    d->inNulls.assign(inCount, 0);
}

bool FbStatement::isPrepared() const
{
    return d->handle != 0;
}

QStringList FbStatement::paramNames() const
{
    return d->distinctNames;
}

// Counts markers, not names: ":A" written twice gives 2 here but one name in paramNames.
int FbStatement::paramCount() const
{
    return static_cast<int>(d->paramValues.size());
}

FbColumn FbStatement::paramInfo(int position) const
{
    if (position < 0 || position >= d->params.size())
        raiseOwn(QStringLiteral("Parámetro fuera de rango: %1").arg(position));
    return d->params.at(position);
}

// Sets every marker with that name, ignoring case, so a name used twice is bound with one call; an
// unknown name raises.
void FbStatement::setParam(const QString &name, const QVariant &value)
{
    bool found = false;
    for (int i = 0; i < d->positionalNames.size(); ++i) {
        if (d->positionalNames.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            d->paramValues[i] = value;
            found = true;
        }
    }
    if (!found)
        raiseOwn(QStringLiteral("No existe el parámetro %1.").arg(name));
}

// Positions count markers in SQL order, including markers that share a name.
void FbStatement::setParam(int position, const QVariant &value)
{
    if (position < 0 || position >= static_cast<int>(d->paramValues.size()))
        raiseOwn(QStringLiteral("Parámetro fuera de rango: %1").arg(position));
    d->paramValues[position] = value;
}

// Every value goes back to unset, which binds as NULL; the descriptors are kept.
void FbStatement::clearParams()
{
    for (auto &v : d->paramValues)
        v = QVariant();
}

namespace {

// The value's raw bytes in host order, the form the library reads from sqldata.
template<typename T>
QByteArray bytesOf(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

// A VARCHAR buffer: a 2-byte host-order length, then the bytes, so on a little-endian host "abc"
// gives 03 00 followed by the three letters. Longer texts raise instead of being cut.
QByteArray varying(const QByteArray &text)
{
    if (text.size() > 32765)
        raiseOwn(QStringLiteral("Texto de parámetro demasiado largo (%1 bytes).").arg(text.size()));
    QByteArray buffer(2 + text.size(), '\0');
    const short len = static_cast<short>(text.size());
    std::memcpy(buffer.data(), &len, 2);
    std::memcpy(buffer.data() + 2, text.constData(), text.size());
    return buffer;
}

// The characters Windows-1252 puts at 0x80..0x9F; the five bytes it leaves free stand for the C1
// controls of the same number, so every byte reads as one character and back.
const char16_t kWin1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isAscii(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF) into UTF-16 at out, which
// has room for size units. The units written, or -1 when the bytes are not UTF-8.
qsizetype decodeUtf8(const char *data, qsizetype size, char16_t *out)
{
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    const auto continuation = [s](qsizetype i) { return (s[i] & 0xC0) == 0x80; };
    qsizetype o = 0;
    qsizetype i = 0;
    // Lead bytes C0, C1 and F5 or above, and stray continuation bytes, fall to the last branch and
    // fail. For example, C3 A9 gives the single unit U+00E9, while E9 20 returns -1.
    while (i < size) {
        const char32_t c = s[i];
        if (c < 0x80) {
            out[o++] = char16_t(c);
            ++i;
        } else if (c >= 0xC2 && c < 0xE0) {
            if (i + 1 >= size || !continuation(i + 1))
                return -1;
            out[o++] = char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            // The length test comes first, so no continuation byte is read past size.
            if (i + 2 >= size || !continuation(i + 1) || !continuation(i + 2))
                return -1;
            const char32_t u = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))
                return -1;
            out[o++] = char16_t(u);
            i += 3;
        } else if (c >= 0xF0 && c < 0xF5) {
            if (i + 3 >= size || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
                return -1;
            const char32_t u =
                ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            if (u < 0x10000 || u > 0x10FFFF)
                return -1;
            out[o++] = char16_t(0xD800 + ((u - 0x10000) >> 10));
            out[o++] = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            i += 4;
        } else {
            return -1;
        }
    }
    return o;
}

// One unit per byte is enough room, since no sequence gives more units than it has bytes.
bool isValidUtf8(QByteArrayView bytes)
{
    std::vector<char16_t> units(static_cast<size_t>(bytes.size()));
    return decodeUtf8(bytes.data(), bytes.size(), units.data()) >= 0;
}

// Text that is not valid UTF-8 (a character set NONE column written by a Windows client) is read as
// the suite's ANSI code page, Windows-1252, instead of turning into replacement characters. The text
// goes into aText, reusing its block when aText is the only one holding it; a block others hold is
// left to them without copying what it has.
void decodeTextInto(QString &aText, const char *data, qsizetype size)
{
    // An unshared string is resized in place and keeps its block. A shared one gets a new
    // uninitialized block of size units, the most any decoding needs.
    if (aText.isDetached())
        aText.resize(size);
    else
        aText = QString(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(aText.data());
    // The ASCII the text starts with (mostly all of it) is widened eight bytes at a time, once.
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        // A word with any high bit set ends the fast path, and the byte loop below finishes the
        // ASCII run.
        if (word & 0x8080808080808080ull)
            break;
        for (int k = 0; k < 8; ++k)
            out[i + k] = static_cast<unsigned char>(data[i + k]);
    }
    for (; i < size && static_cast<unsigned char>(data[i]) < 0x80; ++i)
        out[i] = static_cast<unsigned char>(data[i]);
    if (i == size)
        return;
    // Only the part after the ASCII run is decoded as UTF-8; on success the string is cut to the
    // units written. For example, "caf" with C3 A9 fills 4 units of a 5-unit string.
    const qsizetype units = decodeUtf8(data + i, size - i, out + i);
    if (units >= 0) {
        aText.truncate(i + units);
        return;
    }
    // Not UTF-8: the whole tail, from its first non-ASCII byte, is read as Windows-1252, one unit
    // per byte, so the size stays as allocated; "caf" with E9 gives "café".
    for (; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? kWin1252High[b - 0x80] : char16_t(b);
    }
}

QString decodeText(const char *data, qsizetype size)
{
    QString text;
    decodeTextInto(text, data, size);
    return text;
}

// The row slot's string when it holds one: text decoded into it costs no allocation when no one kept
// the last row's, so rows read and let go do not allocate each, and rows kept need no new QVariant.
QString *slotText(QVariant &slot)
{
    if (slot.metaType() != QMetaType::fromType<QString>())
        return nullptr;
    // data() detaches the variant before handing out the pointer, so a copy held elsewhere is not
    // changed by writing through it.
    return static_cast<QString *>(slot.data());
}

// Text for a NONE column, written so that decodeText reads it back as it is: Windows-1252 when every
// character has a byte there and those bytes do not read as UTF-8; UTF-8 otherwise.
QByteArray encodeNoneText(const QString &text, bool asWin1252)
{
    if (!asWin1252)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    bool ascii = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Characters below 0x80 and from 0xA0 to 0xFF have the same byte in Windows-1252. Any
        // other character must be in the table, or the whole text falls back to UTF-8.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            ascii = ascii && u < 0x80;
            bytes.append(static_cast<char>(u));
            continue;
        }
        ascii = false;
        const auto found = std::find(std::begin(kWin1252High), std::end(kWin1252High), u);
        if (found == std::end(kWin1252High))
            return text.toUtf8();
        bytes.append(static_cast<char>(0x80 + (found - std::begin(kWin1252High))));
    }
    // Pure ASCII is the same either way. Windows-1252 bytes that happen to be valid UTF-8, such as
    // "Ã©" giving C3 A9, would read back as "é", so such texts go as UTF-8.
    if (!ascii && isValidUtf8(bytes))
        return text.toUtf8();
    return bytes;
}

// A FLOAT through its shortest decimal form, so that 0.1 stays 0.1 as a double.
double floatToDouble(float value)
{
    // to_chars without a precision writes the shortest text that reads back as the same float, and
    // strtod then takes the double nearest that decimal; widened directly, 0.1f would be
    // 0.100000001490116.
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

} // namespace

// The same decoding that fetch uses: UTF-8 first, Windows-1252 for a tail that is not UTF-8.
QString fbDecodeText(QByteArrayView bytes)
{
    return decodeText(bytes.data(), bytes.size());
}

namespace {

// Only year, month and day are set; the library's struct tm encoder ignores the time fields, which
// stay zero.
ISC_DATE encodeDate(const QDate &date)
{
    struct tm t = {};
    t.tm_year = date.year() - 1900;
    t.tm_mon = date.month() - 1;
    t.tm_mday = date.day();
    ISC_DATE result;
    fb().isc_encode_sql_date(&t, &result);
    return result;
}

ISC_TIME encodeTime(const QTime &time)
{
    // ISC_TIME counts tenths of a millisecond since midnight, hence the factor 10; 00:00:01.500 is
    // 1500 ms and is stored as 15000.
    return static_cast<ISC_TIME>(time.msecsSinceStartOfDay()) * 10;
}

QDate decodeDate(ISC_DATE value)
{
    // Days since 17 November 1858 (the modified Julian day), which is Julian day 2400001.
    return QDate::fromJulianDay(qint64(value) + 2400001);
}

QTime decodeTime(ISC_TIME value)
{
    // Integer division drops the extra tenth, so 15007 reads as 1500 ms; fetch keeps such values
    // in FbStoredValue.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(value / 10));
}

} // namespace

// Needs a prepared statement and an active transaction. It closes any open cursor, binds every
// marker from paramValues, executes, and for statements that change rows adds up the affected
// counts.
void FbStatement::execute()
{
    if (!d->handle)
        raiseOwn(QStringLiteral("La sentencia no está preparada."));
    if (!d->tr->handle)
        raiseOwn(QStringLiteral("La transacción no está activa."));
    closeCursor();
    d->hasRow = false;

    // Bind: each value goes with its own type and the server converts it to the parameter's type.
    const int inCount = d->in->sqld;
    for (int i = 0; i < inCount; ++i) {
        XSQLVAR &v = d->in->sqlvar[i];
        const FbColumn &info = d->params.at(i);
        const QVariant &value = d->paramValues[i];
        QByteArray &buffer = d->inBuffers[i];
        // Each marker's null flag is kept in inNulls, which outlives the call.
        v.sqlind = &d->inNulls[i];
        v.sqlscale = 0;
        v.sqlsubtype = 0;
        if (value.isNull() || !value.isValid()) {
            d->inNulls[i] = -1;
            // A NULL is sent with the parameter's described type, scale and subtype, in a zeroed
            // buffer of at least 8 bytes with room for a VARCHAR length word.
            buffer = QByteArray(std::max<int>(info.byteLength + 2, 8), '\0');
            v.sqltype = static_cast<short>(static_cast<int>(info.type) | 1);
            v.sqllen = static_cast<short>(info.byteLength);
            v.sqlscale = static_cast<short>(-info.scale);
            v.sqlsubtype = static_cast<short>(info.subType);
            v.sqldata = buffer.data();
            continue;
        }
        d->inNulls[i] = 0;
        const int typeId = value.typeId();
        // A value read with its raw bytes kept goes back in its column's own form. A time's extra
        // tenth or a NONE text's bytes therefore come back unchanged.
        if (typeId == qMetaTypeId<FbStoredValue>()) {
            // Exactly what was read, in the column's own form.
            const auto &stored = *static_cast<const FbStoredValue *>(value.constData());
            switch (stored.type) {
            case FbType::Time:
                buffer = stored.bytes;
                v.sqltype = SQL_TYPE_TIME | 1;
                v.sqllen = sizeof(ISC_TIME);
                break;
            case FbType::Timestamp:
                buffer = stored.bytes;
                v.sqltype = SQL_TIMESTAMP | 1;
                v.sqllen = sizeof(ISC_TIMESTAMP);
                break;
            case FbType::Array:
                buffer = stored.bytes;
                v.sqltype = SQL_ARRAY | 1;
                v.sqllen = sizeof(ISC_QUAD);
                break;
            case FbType::Blob:
                // The stored content is written as a new blob in this transaction, and its new id
                // is bound.
                buffer = writeBlob(stored.bytes);
                v.sqltype = SQL_BLOB | 1;
                v.sqllen = sizeof(ISC_QUAD);
                v.sqlsubtype = static_cast<short>(info.subType);
                break;
            default:
                buffer = varying(stored.bytes);
                v.sqltype = SQL_VARYING | 1;
                v.sqllen = static_cast<short>(buffer.size() - 2);
                v.sqlsubtype = 0; // NONE: the bytes as they are
                break;
            }
        } else if (info.type == FbType::Blob) {
            // Any other value bound to a blob parameter becomes a new blob. Bytes go as given,
            // text for a NONE text blob goes through encodeNoneText, and other text goes as UTF-8.
            QByteArray content;
            if (typeId == QMetaType::QByteArray)
                content = value.toByteArray();
            else if (info.isTextBlob() && info.charSet == 0)
                content = encodeNoneText(value.toString(), d->db->noneAsWin1252);
            else
                content = value.toString().toUtf8();
            buffer = writeBlob(content);
            v.sqltype = SQL_BLOB | 1;
            v.sqllen = sizeof(ISC_QUAD);
            v.sqlsubtype = static_cast<short>(info.subType);
        } else if (typeId == qMetaTypeId<FbDecimal>()) {
            const FbDecimal dec = value.value<FbDecimal>();
            // An exact decimal goes as its scaled 64-bit integer, so value 1250 with scale 2 binds
            // 12.50.
            buffer = bytesOf(static_cast<ISC_INT64>(dec.value));
            v.sqltype = SQL_INT64 | 1;
            v.sqllen = 8;
            v.sqlscale = static_cast<short>(-dec.scale);
        } else if (typeId == QMetaType::Bool) {
            // A bool goes as BOOLEAN only to a boolean parameter; anywhere else it goes as the
            // 64-bit integer 1 or 0.
            if (info.type == FbType::Boolean) {
                buffer = QByteArray(1, value.toBool() ? 1 : 0);
                v.sqltype = SQL_BOOLEAN | 1;
                v.sqllen = 1;
            } else {
                buffer = bytesOf(static_cast<ISC_INT64>(value.toBool() ? 1 : 0));
                v.sqltype = SQL_INT64 | 1;
                v.sqllen = 8;
            }
        } else if (typeId == QMetaType::Int || typeId == QMetaType::UInt || typeId == QMetaType::LongLong
                   || typeId == QMetaType::Short || typeId == QMetaType::UShort || typeId == QMetaType::Long
                   || typeId == QMetaType::ULong || typeId == QMetaType::Char || typeId == QMetaType::SChar
                   || typeId == QMetaType::UChar) {
            // Every other integer type is widened to 64 bits, and the server converts it to the
            // parameter's type.
            buffer = bytesOf(static_cast<ISC_INT64>(value.toLongLong()));
            v.sqltype = SQL_INT64 | 1;
            v.sqllen = 8;
        } else if (typeId == QMetaType::ULongLong) {
            const qulonglong u = value.toULongLong();
            // Values above the qint64 range go as decimal text, so the server converts or rejects
            // them rather than receiving a wrapped negative number.
            if (u > qulonglong(std::numeric_limits<qint64>::max())) {
                buffer = varying(QByteArray::number(u));
                v.sqltype = SQL_VARYING | 1;
                v.sqllen = static_cast<short>(buffer.size() - 2);
            } else {
                buffer = bytesOf(static_cast<ISC_INT64>(u));
                v.sqltype = SQL_INT64 | 1;
                v.sqllen = 8;
            }
        } else if ((typeId == QMetaType::Double || typeId == QMetaType::Float) && info.isExactNumeric()) {
            // Through the double's shortest form at the column's scale: the server would round its
            // binary value, and wrap one past the 64-bit limit without a word.
            FbDecimal dec;
            // fromDouble fails when the value does not fit at the column's scale; the error names
            // the marker by its name.
            if (!FbDecimal::fromDouble(value.toDouble(), info.scale, dec))
                raiseOwn(QStringLiteral("Error de conversión: %1 no cabe en el parámetro %2.")
                             .arg(QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest),
                                  d->positionalNames.value(i)));
            buffer = bytesOf(static_cast<ISC_INT64>(dec.value));
            v.sqltype = SQL_INT64 | 1;
            v.sqllen = 8;
            v.sqlscale = static_cast<short>(-dec.scale);
        } else if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
            // A float is widened to double as well.
            buffer = bytesOf(value.toDouble());
            v.sqltype = SQL_DOUBLE | 1;
            v.sqllen = 8;
        } else if (typeId == QMetaType::QDate) {
            buffer = bytesOf(encodeDate(value.toDate()));
            v.sqltype = SQL_TYPE_DATE | 1;
            v.sqllen = sizeof(ISC_DATE);
        } else if (typeId == QMetaType::QTime) {
            buffer = bytesOf(encodeTime(value.toTime()));
            v.sqltype = SQL_TYPE_TIME | 1;
            v.sqllen = sizeof(ISC_TIME);
        } else if (typeId == QMetaType::QDateTime) {
            // The QDateTime's own date and time fields are encoded, with no time zone conversion.
            const QDateTime dt = value.toDateTime();
            ISC_TIMESTAMP ts{encodeDate(dt.date()), encodeTime(dt.time())};
            buffer = bytesOf(ts);
            v.sqltype = SQL_TIMESTAMP | 1;
            v.sqllen = sizeof(ISC_TIMESTAMP);
        } else if (typeId == QMetaType::QByteArray) {
            buffer = varying(value.toByteArray());
            v.sqltype = SQL_VARYING | 1;
            v.sqllen = static_cast<short>(buffer.size() - 2);
            // Raw bytes: character set OCTETS for octet columns, the column's own otherwise.
            v.sqlsubtype = static_cast<short>(info.subType);
        } else {
            // Any other type must convert to QString; otherwise the error names the marker and the
            // value's type.
            if (!value.canConvert<QString>())
                raiseOwn(QStringLiteral("Tipo de valor no admitido para el parámetro %1: %2")
                             .arg(d->positionalNames.value(i), QString::fromLatin1(value.typeName())));
            const bool noneText = (info.type == FbType::Text || info.type == FbType::Varying) && info.charSet == 0;
            buffer = varying(noneText ? encodeNoneText(value.toString(), d->db->noneAsWin1252) : value.toString().toUtf8());
            v.sqltype = SQL_VARYING | 1;
            v.sqllen = static_cast<short>(buffer.size() - 2);
            // NONE takes the bytes as they are; anything else is UTF8 text converted by the server
            // (to the column's character set, "12.5" to NUMERIC; "abc" fails).
            v.sqlsubtype = noneText ? 0 : 4;
        }
        // sqldata points into the buffer, which inBuffers keeps until the next execute or prepare.
        v.sqldata = buffer.data();
    }

    ISC_STATUS_ARRAY status;
    // With no markers, no input descriptor is passed.
    XSQLDA *in = inCount > 0 ? d->in.get() : nullptr;
    // A procedure with outputs returns its one row through execute2 straight into the output
    // message. fetch then serves that row once without calling the library.
    if (m_kind == Kind::ExecProcedure && d->out->sqld > 0) {
        fb().isc_dsql_execute2(status, &d->tr->handle, &d->handle, SQL_DIALECT_V6, in, d->out.get());
        check(status);
        d->pendingSingleton = true;
    } else {
        fb().isc_dsql_execute(status, &d->tr->handle, &d->handle, SQL_DIALECT_V6, in);
        check(status);
        // Only selects that have columns leave a cursor open for fetch.
        d->cursorOpen = (m_kind == Kind::Select || m_kind == Kind::SelectForUpdate) && d->out->sqld > 0;
    }

    d->affected = 0;
    if (m_kind == Kind::Insert || m_kind == Kind::Update || m_kind == Kind::Delete || m_kind == Kind::ExecProcedure) {
        // The counts are asked only for inserts, updates, deletes and procedures; other kinds keep
        // 0.
        const char items[] = {isc_info_sql_records, isc_info_end};
        char answer[64] = {};
        fb().isc_dsql_sql_info(status, &d->handle, sizeof items, items, sizeof answer, answer);
        check(status);
        if (answer[0] == isc_info_sql_records) {
            // After the records item and its 2-byte length come sub-clusters from byte 3, each an
            // item, a 2-byte length and a count. Insert, update and delete counts are added and
            // other counts skipped, so an UPDATE of 3 rows gives 3.
            int pos = 3;
            while (pos < int(sizeof answer) && answer[pos] != isc_info_end) {
                const char item = answer[pos];
                const int len = fb().isc_vax_integer(answer + pos + 1, 2);
                const qint64 count = fb().isc_vax_integer(answer + pos + 3, static_cast<short>(len));
                if (item == isc_info_req_insert_count || item == isc_info_req_update_count
                    || item == isc_info_req_delete_count)
                    d->affected += count;
                pos += 3 + len;
            }
        }
    }
}

bool FbStatement::fetch()
{
    // Cleared first, so an ended or failed fetch leaves no current row.
    d->hasRow = false;
    if (d->pendingSingleton) {
        d->pendingSingleton = false;
    } else {
        if (!d->cursorOpen)
            return false;
        ISC_STATUS_ARRAY status;
        const ISC_STATUS rc = fb().isc_dsql_fetch(status, &d->handle, SQL_DIALECT_V6, d->out.get());
        // Return 100 closes the cursor and reports no row, without checking the status.
        if (rc == 100) {
            closeCursor();
            return false;
        }
        check(status);
    }

    // Each value goes straight into its slot of the row, replacing the last row's; a number or a date
    // over one of the same column is written in place.
    const int n = d->out->sqld;
    d->row.resize(n);
    // New slots start as Other, so the first value written to each goes into a new QVariant.
    d->slotHolds.resize(n, SlotHolds::Other);
    for (int i = 0; i < n; ++i) {
        const XSQLVAR &v = d->out->sqlvar[i];
        const FbColumn &c = d->columns.at(i);
        QVariant &slot = d->row[i];
        SlotHolds &holds = d->slotHolds[i];
        // A NULL gets the typed null of its column, and the slot is no longer written in place.
        if (*v.sqlind < 0) {
            slot = fbNullOf(c);
            holds = SlotHolds::Other;
            continue;
        }
        const char *data = v.sqldata;
        QVariant value;
        switch (c.type) {
        case FbType::Short: {
            ISC_SHORT s;
            std::memcpy(&s, data, sizeof s);
            // Exact numerics keep their raw integer and scale, so 1250 in a NUMERIC(9,2) column
            // reads as 12.50.
            c.isExactNumeric() ? putScalar(slot, holds, FbDecimal{s, c.scale}) : putScalar(slot, holds, int(s));
            continue;
        }
        case FbType::Long: {
            ISC_LONG l;
            std::memcpy(&l, data, sizeof l);
            c.isExactNumeric() ? putScalar(slot, holds, FbDecimal{l, c.scale}) : putScalar(slot, holds, int(l));
            continue;
        }
        case FbType::Int64: {
            ISC_INT64 q;
            std::memcpy(&q, data, sizeof q);
            c.isExactNumeric() ? putScalar(slot, holds, FbDecimal{q, c.scale}) : putScalar(slot, holds, qlonglong(q));
            continue;
        }
        case FbType::Float: {
            float f;
            std::memcpy(&f, data, sizeof f);
            // Infinities and NaN are widened directly instead of through the decimal round trip.
            putScalar(slot, holds, std::isfinite(f) ? floatToDouble(f) : double(f));
            continue;
        }
        case FbType::Double: {
            double f;
            std::memcpy(&f, data, sizeof f);
            putScalar(slot, holds, f);
            continue;
        }
        case FbType::Boolean:
            putScalar(slot, holds, data[0] != 0);
            continue;
        case FbType::Date: {
            ISC_DATE dt;
            std::memcpy(&dt, data, sizeof dt);
            putScalar(slot, holds, decodeDate(dt));
            continue;
        }
        case FbType::Time: {
            ISC_TIME t;
            std::memcpy(&t, data, sizeof t);
            value = decodeTime(t);
            // QTime stops at milliseconds; the tenth stays in the stored form.
            if (t % 10 != 0)
                value = QVariant::fromValue(FbStoredValue{value, QByteArray(data, sizeof t), FbType::Time});
            break;
        }
        case FbType::Timestamp: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, data, sizeof ts);
            value = QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time));
            // A timestamp whose time has an extra tenth is kept in its stored form too.
            if (ts.timestamp_time % 10 != 0)
                value = QVariant::fromValue(FbStoredValue{value, QByteArray(data, sizeof ts), FbType::Timestamp});
            break;
        }
        case FbType::Text: {
            // Text of subtype 1 keeps all its bytes, padding included, as a QByteArray.
            if (c.subType == 1) {
                value = QByteArray(data, v.sqllen);
            } else {
                // NONE text with non-ASCII bytes is wrapped together with its raw bytes, so
                // binding it back sends exactly those bytes; ASCII or text in a declared character
                // set is only decoded.
                const bool stored = c.charSet == 0 && !isAscii(data, v.sqllen);
                // CHAR(n) comes padded to its byte length; keep the text without the padding.
                const auto unpadded = [](QString &text) {
                    qsizetype end = text.size();
                    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                        --end;
                    text.truncate(end);
                };
                // The text is decoded into the string the slot already holds, avoiding a new
                // QVariant; a value that must be wrapped always takes the path below.
                if (QString *own = stored ? nullptr : slotText(slot)) {
                    decodeTextInto(*own, data, v.sqllen);
                    unpadded(*own);
                    holds = SlotHolds::Other;
                    continue;   // already in its slot
                }
                QString text = decodeText(data, v.sqllen);
                unpadded(text);
                value = std::move(text);
                if (stored)
                    value = QVariant::fromValue(FbStoredValue{value, QByteArray(data, v.sqllen), FbType::Text});
            }
            break;
        }
        case FbType::Varying: {
            short len;
            // The first two bytes are the length in host order, and the text follows without
            // padding, so nothing is trimmed.
            std::memcpy(&len, data, 2);
            if (c.subType == 1) {
                value = QByteArray(data + 2, len);
                break;
            }
            // NONE text beyond ASCII: the bytes it came in, whichever way they were read.
            const bool stored = c.charSet == 0 && !isAscii(data + 2, len);
            if (QString *own = stored ? nullptr : slotText(slot)) {
                decodeTextInto(*own, data + 2, len);
                holds = SlotHolds::Other;
                continue;   // already in its slot
            }
            value = decodeText(data + 2, len);
            if (stored)
                value = QVariant::fromValue(FbStoredValue{value, QByteArray(data + 2, len), FbType::Varying});
            break;
        }
        case FbType::Blob: {
            const QByteArray id(data, sizeof(ISC_QUAD));
            // Without blob fetching the slot holds only the 8-byte id, which readBlob can open
            // later.
            if (!m_fetchBlobs) {
                value = id;
            } else {
                // With blob fetching, each blob of every row is opened and read in full during the
                // fetch.
                const QByteArray content = readBlob(id);
                if (!c.isTextBlob()) {
                    value = content;
                    break;
                }
                value = decodeText(content.constData(), content.size());
                // Only a NONE text blob with non-ASCII content keeps its raw bytes, as with the
                // text columns.
                if (c.charSet == 0 && !isAscii(content.constData(), content.size()))
                    value = QVariant::fromValue(FbStoredValue{value, content, FbType::Blob});
            }
            break;
        }
        case FbType::Array:
            // The array's id means nothing to a reader; it is kept only to be bound back.
            value = QVariant::fromValue(
                FbStoredValue{QStringLiteral("(Array)"), QByteArray(data, sizeof(ISC_QUAD)), FbType::Array});
            break;
        default:
            value = QByteArray(data, v.sqllen);
            break;
        }
        // Each branch that reaches this line replaces the slot with a new value and records
        // whether it is wrapped, which value() uses to unwrap it.
        holds = value.metaType() == QMetaType::fromType<FbStoredValue>() ? SlotHolds::Stored : SlotHolds::Other;
        slot = std::move(value);
    }
    d->hasRow = true;
    return true;
}

void FbStatement::closeCursor()
{
    // Also drops a pending procedure row, so a fetch after this returns false.
    d->pendingSingleton = false;
    if (!d->cursorOpen)
        return;
    d->cursorOpen = false;
    ISC_STATUS_ARRAY status;
    // DSQL_close keeps the prepared statement, so execute can run it again.
    fb().isc_dsql_free_statement(status, &d->handle, DSQL_close);
    // Closing a cursor of a lost connection fails; the cursor is gone either way.
}

bool FbStatement::cursorOpen() const
{
    return d->cursorOpen || d->pendingSingleton;
}

qint64 FbStatement::rowsAffected() const
{
    return d->affected;
}

const QVector<FbColumn> &FbStatement::columns() const
{
    return d->columns;
}

int FbStatement::columnIndex(const QString &alias) const
{
    // An exact match is tried first, then one that ignores case, so "Name" prefers a column
    // aliased exactly Name; within each pass the first column wins.
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns.at(i).alias == alias)
            return i;
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns.at(i).alias.compare(alias, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QVariant &FbStatement::rowValue(int column) const
{
    // The returned reference stays valid only until the next fetch or prepare changes row.
    if (!d->hasRow)
        raiseOwn(QStringLiteral("No hay un registro actual."));
    if (column < 0 || column >= static_cast<int>(d->row.size()))
        raiseOwn(QStringLiteral("Columna fuera de rango: %1").arg(column));
    return d->row[column];
}

const QVariant &FbStatement::value(int column) const
{
    const QVariant &stored = rowValue(column);
    // A wrapped value returns its shown part, such as the decoded text of NONE bytes; storedValue
    // returns the wrapper itself for binding back.
    if (d->slotHolds[column] == SlotHolds::Stored)
        return static_cast<const FbStoredValue *>(stored.constData())->shown;
    return stored;
}

const QVariant &FbStatement::storedValue(int column) const
{
    return rowValue(column);
}

const QVariant &FbStatement::value(const QString &alias) const
{
    const int index = columnIndex(alias);
    if (index < 0)
        raiseOwn(QStringLiteral("No existe la columna %1.").arg(alias));
    return value(index);
}

bool FbStatement::isNull(int column) const
{
    // Tests the shown value; the typed nulls from fbNullOf count as null.
    return value(column).isNull();
}

// Reads the id from the output message instead of the row slot, so it works whether or not blobs
// were fetched; a NULL blob gives an empty array.
QByteArray FbStatement::blobId(int column) const
{
    if (!d->hasRow)
        raiseOwn(QStringLiteral("No hay un registro actual."));
    if (column < 0 || column >= d->columns.size() || d->columns.at(column).type != FbType::Blob)
        raiseOwn(QStringLiteral("La columna %1 no es un BLOB.").arg(column));
    const XSQLVAR &v = d->out->sqlvar[column];
    if (*v.sqlind < 0)
        return QByteArray();
    return QByteArray(v.sqldata, sizeof(ISC_QUAD));
}

QByteArray FbStatement::readBlob(const QByteArray &blobId) const
{
    if (blobId.size() != sizeof(ISC_QUAD))
        raiseOwn(QStringLiteral("Identificador de BLOB incorrecto."));
    ISC_QUAD id;
    std::memcpy(&id, blobId.constData(), sizeof id);
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    // The blob is opened in the statement's transaction. Closer closes the handle on every exit, a
    // throw from check included.
    fb().isc_open_blob2(status, &d->db->handle, &d->tr->handle, &blob, &id, 0, nullptr);
    check(status);
    struct Closer {
        isc_blob_handle *h;
        ~Closer()
        {
            if (*h) {
                ISC_STATUS_ARRAY s;
                fb().isc_close_blob(s, h);
            }
        }
    } closer{&blob};
    QByteArray content;
    char segment[32768];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS rc = fb().isc_get_segment(status, &blob, &got, sizeof segment, segment);
        // isc_segment means the segment was bigger than the buffer and got holds only part of it;
        // the loop continues with the rest.
        if (rc == 0 || rc == isc_segment) {
            content.append(segment, got);
            continue;
        }
        if (rc == isc_segstr_eof)
            break;
        // Any other return is an error that check raises; the break covers a status that does not
        // count as failed.
        check(status);
        break;
    }
    return content;
}

// Writes content in chunks of at most 32768 bytes into a new blob of the statement's transaction,
// and empty content makes an empty blob. The returned 8-byte id is what a blob parameter binds.
QByteArray FbStatement::writeBlob(const QByteArray &content) const
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    fb().isc_create_blob2(status, &d->db->handle, &d->tr->handle, &blob, &id, 0, nullptr);
    check(status);
    qsizetype pos = 0;
    while (pos < content.size()) {
        const unsigned short chunk = static_cast<unsigned short>(std::min<qsizetype>(32768, content.size() - pos));
        fb().isc_put_segment(status, &blob, chunk, content.constData() + pos);
        // A failed segment cancels the blob. The status is saved first because the cancel call
        // reuses it, so the error raised is the write error.
        if (failed(status)) {
            ISC_STATUS_ARRAY saved;
            std::memcpy(saved, status, sizeof saved);
            fb().isc_cancel_blob(status, &blob);
            raise(saved);
        }
        pos += chunk;
    }
    // The id is returned only after the blob closes without error.
    fb().isc_close_blob(status, &blob);
    check(status);
    return QByteArray(reinterpret_cast<const char *>(&id), sizeof id);
}
