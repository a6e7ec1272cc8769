#include "XmlFileFormat.h"

#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

bool XmlProlog::hasDeclaration() const
{
    for (const Item &item : items) {
        if (item.declaration)
            return true;
    }
    return false;
}

QString XmlParseResult::message() const
{
    switch (status) {
    case Status::Ok:
        return QString();
    case Status::PrologDamaged:
        return QStringLiteral("Invalid Document: Unexpected text in file prolog at position %1").arg(position);
    case Status::BodyDamaged:
        return QStringLiteral("Invalid Document: Unreadable content at position %1").arg(position);
    }
    return QString();
}

namespace {

inline bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes that end an element name in a tag.
constexpr std::array<bool, 256> kEndsName = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {' ', '\t', '\r', '\n', '/', '>', '<'})
        table[c] = true;
    return table;
}();

inline bool endsName(char c)
{
    return kEndsName[static_cast<unsigned char>(c)];
}

using Unit = std::uint16_t;
using EightUnits = Unit __attribute__((vector_size(16)));
using EightBytes = std::uint8_t __attribute__((vector_size(8)));
using SixteenBytes = std::uint8_t __attribute__((vector_size(16)));

// The first byte from p on that ends an element name, or end. Names are checked sixteen bytes at
// a time while that many are left.
const char *nameEnd(const char *p, const char *end)
{
    for (; end - p >= 16; p += 16) {
        SixteenBytes v;
        std::memcpy(&v, p, sizeof v);
        const SixteenBytes ends = (v == std::uint8_t(' ')) | (v == std::uint8_t('\t')) | (v == std::uint8_t('\r'))
            | (v == std::uint8_t('\n')) | (v == std::uint8_t('/')) | (v == std::uint8_t('>')) | (v == std::uint8_t('<'));
        std::uint64_t halves[2];
        std::memcpy(halves, &ends, sizeof halves);
        const auto firstByte = [](std::uint64_t half) {
            return (std::endian::native == std::endian::little ? std::countr_zero(half) : std::countl_zero(half)) / 8;
        };
        if (halves[0] != 0)
            return p + firstByte(halves[0]);
        if (halves[1] != 0)
            return p + 8 + firstByte(halves[1]);
    }
    while (p < end && !endsName(*p))
        ++p;
    return p;
}

bool allXmlSpace(const char *b, qsizetype n)
{
    qsizetype i = 0;
    // Indentation comes in long runs of spaces: eight bytes are checked at once.
    for (; i + 8 <= n; i += 8) {
        EightBytes v;
        std::memcpy(&v, b + i, sizeof v);
        const EightBytes space = (v == std::uint8_t(' ')) | (v == std::uint8_t('\n')) | (v == std::uint8_t('\t'))
            | (v == std::uint8_t('\r'));
        std::uint64_t all;
        std::memcpy(&all, &space, sizeof all);
        if (all != ~std::uint64_t(0))
            return false;
    }
    for (; i < n; ++i) {
        if (!isXmlSpace(b[i]))
            return false;
    }
    return true;
}

bool allXmlSpace(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u != ' ' && u != '\t' && u != '\r' && u != '\n')
            return false;
    }
    return true;
}

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool validUtf8(const unsigned char *s, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned cp;
        unsigned min;
        if ((c & 0xE0) == 0xC0) {
            len = 2; cp = c & 0x1F; min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3; cp = c & 0x0F; min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4; cp = c & 0x07; min = 0x10000;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const unsigned cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

template <typename Ch>
int digitValue(Ch c, bool hex)
{
    const char16_t u = char16_t(static_cast<std::make_unsigned_t<Ch>>(c));
    if (u >= '0' && u <= '9')
        return u - '0';
    if (hex && u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (hex && u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

template <typename Ch>
bool matches(const Ch *s, qsizetype n, const char *ascii)
{
    qsizetype i = 0;
    for (; ascii[i]; ++i) {
        if (i >= n || char16_t(static_cast<std::make_unsigned_t<Ch>>(s[i])) != char16_t(ascii[i]))
            return false;
    }
    return true;
}

// Replaces the five entities and numeric references in s[0, n) and writes the result to w, which
// holds n units (a reference is never shorter than what it stands for). Returns the units written,
// or -1 when bytes (not UTF-16 units) contain anything outside ASCII.
template <typename Ch>
qsizetype decodeReferences(const Ch *s, qsizetype n, char16_t *w)
{
    static const struct { const char *name; qsizetype length; char16_t unit; } named[] = {
        {"amp;", 4, u'&'}, {"lt;", 3, u'<'}, {"gt;", 3, u'>'}, {"quot;", 5, u'"'}, {"apos;", 5, u'\''},
    };
    char16_t *const begin = w;
    qsizetype i = 0;
    while (i < n) {
        if constexpr (sizeof(Ch) == 1) {
            // Runs of eight plain ASCII bytes (most of any value) are widened in one step.
            while (i + 8 <= n) {
                EightBytes v;
                std::memcpy(&v, s + i, sizeof v);
                const EightBytes special = (v >= std::uint8_t(0x80)) | (v == std::uint8_t('&'));
                std::uint64_t any;
                std::memcpy(&any, &special, sizeof any);
                if (any != 0)
                    break;
                const EightUnits wide = __builtin_convertvector(v, EightUnits);
                std::memcpy(w, &wide, sizeof wide);
                w += 8;
                i += 8;
            }
            if (i == n)
                break;
        }
        const char16_t c = char16_t(static_cast<std::make_unsigned_t<Ch>>(s[i]));
        if constexpr (sizeof(Ch) == 1) {
            if (c >= 0x80)
                return -1;
        }
        if (c != u'&') {
            *w++ = c;
            ++i;
            continue;
        }
        const Ch *rest = s + i + 1;
        const qsizetype restLength = n - i - 1;
        // Numeric references first: the writer uses them for every character beyond ASCII.
        if (restLength > 0 && rest[0] != Ch('#')) {
            bool done = false;
            for (const auto &entity : named) {
                if (matches(rest, restLength, entity.name)) {
                    *w++ = entity.unit;
                    i += 1 + entity.length;
                    done = true;
                    break;
                }
            }
            if (done)
                continue;
        } else if (restLength > 0) {
            qsizetype j = i + 2;
            const bool hex = j < n && (s[j] == Ch('x') || s[j] == Ch('X'));
            if (hex)
                ++j;
            const qsizetype digitsStart = j;
            quint32 value = 0;
            for (int digit; j < n && (digit = digitValue(s[j], hex)) >= 0; ++j)
                value = std::min<quint32>(value * (hex ? 16 : 10) + quint32(digit), 0x110000);
            if (j > digitsStart && j < n && s[j] == Ch(';') && value <= 0x10FFFF) {
                if (value > 0xFFFF) {
                    *w++ = QChar::highSurrogate(value);
                    *w++ = QChar::lowSurrogate(value);
                } else {
                    *w++ = char16_t(value);
                }
                i = j + 1;
                continue;
            }
        }
        *w++ = c;   // a stray '&' stays as it is
        ++i;
    }
    return w - begin;
}

// Valid UTF-8 to UTF-16, all of it: a U+FEFF at the start is text here, not a byte-order mark
// (Qt's conversion would drop it, and an element named by it alone would lose its name).
QString fromUtf8Text(const char *b, qsizetype n)
{
    if (n >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0)
        return QChar(0xFEFF) + QString::fromUtf8(b + 3, n - 3);
    return QString::fromUtf8(b, n);
}

// Text of the file (UTF-8 with references) to the value it stands for; false when not UTF-8.
bool decodeRun(const char *b, qsizetype n, QString &out)
{
    QString text(n, Qt::Uninitialized);
    const qsizetype length = decodeReferences(b, n, reinterpret_cast<char16_t *>(text.data()));
    if (length >= 0) {
        text.truncate(length);
        out = std::move(text);
        return true;
    }
    if (!validUtf8(reinterpret_cast<const unsigned char *>(b), n))
        return false;
    text = fromUtf8Text(b, n);
    out = text.contains(u'&') ? XmlFileFormat::decode(text) : std::move(text);
    return true;
}

// Names and short texts that recur from key to key (value names, flags, server names), kept for
// the rest of the process. The nodes that hold one share it as raw data: copying and releasing it
// touch no reference count, which a file of a few thousand keys would otherwise do tens of
// thousands of times. Bounded, since the file may come from another user: once the room is used,
// texts are shared the counted way.
namespace RecurringTexts {

constexpr qsizetype kRoom = qsizetype(1) << 16;   // UTF-16 units
constexpr size_t kSlots = 4096;
constexpr qsizetype kLongest = 64;

// Plain static data: alive until the process ends, after every string that points into it.
char16_t g_units[kRoom];
qsizetype g_used = 0;
struct Slot
{
    quint32 offset;
    quint32 length;   // 0: free
};
Slot g_slots[kSlots];
size_t g_filled = 0;
QBasicMutex g_mutex;

// The kept copy of text, kept now when there is room; text itself otherwise.
QString keep(const QString &text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > kLongest)
        return text;
    // Seeded per process, so texts planted in a file cannot be chosen to collide.
    static const size_t kSeed = size_t(QRandomGenerator::system()->generate64());
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    size_t hash = kSeed ^ 0xcbf29ce484222325ull;
    for (qsizetype i = 0; i < n; ++i)
        hash = (hash ^ units[i]) * 0x100000001b3ull;
    const QMutexLocker lock(&g_mutex);
    for (size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
        Slot &slot = g_slots[i];
        if (slot.length == 0) {
            // Half the slots at most, so a probe stays short.
            if (g_used + n > kRoom || (g_filled + 1) * 2 > kSlots)
                return text;
            std::memcpy(g_units + g_used, units, size_t(n) * sizeof(char16_t));
            slot = {quint32(g_used), quint32(n)};
            g_used += n;
            ++g_filled;
        } else if (slot.length != quint32(n) || std::memcmp(g_units + slot.offset, units, size_t(n) * sizeof(char16_t)) != 0) {
            continue;
        }
        return QString::fromRawData(reinterpret_cast<const QChar *>(g_units + slot.offset), n);
    }
}

} // namespace RecurringTexts

class Parser
{
public:
    explicit Parser(const QByteArray &bytes)
        : m_base(bytes.constData()), m_p(m_base), m_end(m_base + bytes.size())
    {
    }

    XmlParseResult run()
    {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        if (parseProlog() && m_result.hasRoot)
            parseBody();
        return std::move(m_result);
    }

private:
    struct Open
    {
        TvlrXmlNode *node;
        const char *name;
        qsizetype nameLength;
        const char *pendingSpace = nullptr;   // white space not yet known to be a value
        qsizetype pendingLength = 0;
    };

    // Decoded names and short texts by their bytes in the file, which outlives the parse: a
    // name or a flag repeated for every key is one shared string, not one allocation each.
    struct CachedRun
    {
        const char *bytes = nullptr;
        qsizetype length = -1;
        QString text;
        bool recurring = false;   // met again: text is the process's kept copy when there was room
    };

    bool fail(XmlParseResult::Status status, const char *at)
    {
        m_result.status = status;
        m_result.position = at - m_base;
        return false;
    }

    bool damaged(const char *at) { return fail(XmlParseResult::Status::BodyDamaged, at); }

    // Texts up to this long (numbers, flags, server names) are mostly repeated from key to key.
    static constexpr qsizetype kSharedTextLength = 32;

    bool startsWith(const char *text) const
    {
        const size_t n = std::strlen(text);
        return size_t(m_end - m_p) >= n && std::memcmp(m_p, text, n) == 0;
    }

    void skipSpace()
    {
        while (m_p < m_end && isXmlSpace(*m_p))
            ++m_p;
    }

    const char *find(const char *from, const char *text) const
    {
        const size_t n = std::strlen(text);
        const char *p = from;
        while (p < m_end) {
            p = static_cast<const char *>(std::memchr(p, text[0], size_t(m_end - p)));
            if (!p || size_t(m_end - p) < n)
                return nullptr;
            if (std::memcmp(p, text, n) == 0)
                return p;
            ++p;
        }
        return nullptr;
    }

    // Past the end of a markup item that ends with `terminator`; false when it never ends.
    bool skipPast(const char *terminator, qsizetype skipFirst)
    {
        const char *close = find(m_p + skipFirst, terminator);
        if (!close)
            return damaged(m_p);
        m_p = close + std::strlen(terminator);
        return true;
    }

    bool skipDoctype()
    {
        int depth = 0;
        char quote = 0;
        for (const char *p = m_p + 9; p < m_end; ++p) {
            const char c = *p;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                m_p = p + 1;
                return true;
            }
        }
        return damaged(m_p);
    }

    void readDeclaration(const char *b, const char *e)
    {
        XmlProlog &prolog = m_result.prolog;
        const char *p = b;
        for (;;) {
            while (p < e && isXmlSpace(*p))
                ++p;
            const char *nameStart = p;
            while (p < e && *p != '=' && !isXmlSpace(*p))
                ++p;
            const QByteArray name(nameStart, p - nameStart);
            while (p < e && isXmlSpace(*p))
                ++p;
            if (name.isEmpty() || p >= e || *p != '=')
                return;
            ++p;
            while (p < e && isXmlSpace(*p))
                ++p;
            if (p >= e || (*p != '"' && *p != '\''))
                return;
            const char quote = *p++;
            const char *valueStart = p;
            while (p < e && *p != quote)
                ++p;
            if (p >= e)
                return;
            QString value;
            if (!decodeRun(valueStart, p - valueStart, value))
                value = QString::fromLatin1(valueStart, p - valueStart);
            ++p;
            if (name == "version") {
                prolog.version = value;
                prolog.hasVersion = true;
            } else if (name == "encoding") {
                prolog.encoding = value;
                prolog.hasEncoding = true;
            } else if (name == "standalone") {
                prolog.standaloneYes = value == QLatin1String("yes");
            }
        }
    }

    bool parseProlog()
    {
        for (;;) {
            skipSpace();
            if (m_p == m_end)
                return true;   // nothing but a byte-order mark and white space: an empty document
            if (*m_p != '<')
                return fail(XmlParseResult::Status::PrologDamaged, m_p);
            const char *start = m_p;
            if (startsWith("<?")) {
                if (!skipPast("?>", 2))
                    return false;
                const bool declaration = m_end - start > 6 && std::memcmp(start + 2, "xml", 3) == 0
                    && (isXmlSpace(start[5]) || start[5] == '?') && !m_result.prolog.hasDeclaration();
                if (declaration)
                    readDeclaration(start + 5, m_p - 2);
                m_result.prolog.items.push_back({declaration, declaration ? QByteArray() : QByteArray(start, m_p - start)});
                continue;
            }
            if (startsWith("<!--")) {
                if (!skipPast("-->", 4))
                    return false;
            } else if (startsWith("<!DOCTYPE")) {
                if (!skipDoctype())
                    return false;
            } else if (startsWith("<!")) {
                return damaged(m_p);
            } else {
                m_result.hasRoot = true;
                return true;
            }
            m_result.prolog.items.push_back({false, QByteArray(start, m_p - start)});
        }
    }

    // Once per text and parse, out of the hot path.
    [[gnu::noinline]] static void keepRecurring(CachedRun &entry)
    {
        entry.text = RecurringTexts::keep(entry.text);
        entry.recurring = true;
    }

    bool cachedRun(const char *b, qsizetype n, QString &text)
    {
        // Names differ mostly in their length and their last characters: hash the ends only.
        quint64 head = 0;
        quint64 tail = 0;
        const size_t part = size_t(std::min<qsizetype>(n, 8));
        std::memcpy(&head, b, part);
        std::memcpy(&tail, b + n - qsizetype(part), part);
        const quint64 hash = ((head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ quint64(n)) >> 32;
        CachedRun &entry = m_runs[hash % m_runs.size()];
        if (entry.length == n && std::memcmp(entry.bytes, b, size_t(n)) == 0) {
            if (!entry.recurring)
                keepRecurring(entry);
            text = entry.text;
            return true;
        }
        if (!decodeRun(b, n, text))
            return false;
        entry.bytes = b;
        entry.length = n;
        entry.text = text;
        entry.recurring = false;
        return true;
    }

    // At '<' of a start tag; leaves the cursor after its '>'.
    bool readStartTag(QString &name, const char *&nameStart, qsizetype &nameLength, bool &selfClosing)
    {
        const char *tag = m_p;
        ++m_p;
        nameStart = m_p;
        m_p = nameEnd(m_p, m_end);
        nameLength = m_p - nameStart;
        if (nameLength == 0)
            return damaged(tag);
        for (;;) {
            if (m_p >= m_end)
                return damaged(tag);
            const char c = *m_p;
            if (c == '>') {
                ++m_p;
                selfClosing = false;
                break;
            }
            if (c == '/') {
                if (m_p + 1 < m_end && m_p[1] == '>') {
                    m_p += 2;
                    selfClosing = true;
                    break;
                }
                return damaged(m_p);
            }
            if (c == '<')
                return damaged(m_p);
            if (c == '"' || c == '\'') {
                const char *close = static_cast<const char *>(std::memchr(m_p + 1, c, size_t(m_end - m_p - 1)));
                if (!close)
                    return damaged(m_p);
                m_p = close;
            }
            ++m_p;
        }
        if (!cachedRun(nameStart, nameLength, name))
            return damaged(nameStart);
        return true;
    }

    void flushPending(Open &open)
    {
        if (open.pendingSpace) {
            open.node->value += QString::fromLatin1(open.pendingSpace, open.pendingLength);
            open.pendingSpace = nullptr;
        }
    }

    bool addText(Open &open, const char *b, qsizetype n, bool raw)
    {
        if (!open.node->children.empty())
            return true;   // text between child elements carries nothing
        if (!raw && open.node->value.isEmpty() && !open.pendingSpace && allXmlSpace(b, n)) {
            open.pendingSpace = b;
            open.pendingLength = n;
            return true;
        }
        QString text;
        if (raw) {
            if (!validUtf8(reinterpret_cast<const unsigned char *>(b), n))
                return damaged(b);
            text = fromUtf8Text(b, n);
        } else if (!(n <= kSharedTextLength ? cachedRun(b, n, text) : decodeRun(b, n, text))) {
            return damaged(b);
        }
        flushPending(open);
        if (open.node->value.isEmpty())
            open.node->value = std::move(text);
        else
            open.node->value += text;
        return true;
    }

    bool parseBody()
    {
        std::vector<Open> stack;
        {
            QString name;
            const char *nameStart;
            qsizetype nameLength;
            bool selfClosing;
            if (!readStartTag(name, nameStart, nameLength, selfClosing))
                return false;
            m_result.root.name = name;
            if (!selfClosing)
                stack.push_back({&m_result.root, nameStart, nameLength});
        }
        while (!stack.empty()) {
            const char *lt = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            if (!lt)
                return damaged(m_end);   // cut off before the root element ends
            if (lt > m_p && !addText(stack.back(), m_p, lt - m_p, false))
                return false;
            m_p = lt;
            if (m_end - m_p < 2)
                return damaged(m_p);
            const char next = m_p[1];
            if (next == '/') {
                Open &open = stack.back();
                const char *p = m_p + 2;
                if (m_end - p <= open.nameLength || std::memcmp(p, open.name, size_t(open.nameLength)) != 0)
                    return damaged(m_p);
                p += open.nameLength;
                while (p < m_end && isXmlSpace(*p))
                    ++p;
                if (p >= m_end || *p != '>')
                    return damaged(m_p);
                m_p = p + 1;
                if (open.node->children.empty())
                    flushPending(open);
                stack.pop_back();
                continue;
            }
            if (next == '!' || next == '?') {
                if (startsWith("<!--")) {
                    if (!skipPast("-->", 4))
                        return false;
                } else if (startsWith("<![CDATA[")) {
                    const char *close = find(m_p + 9, "]]>");
                    if (!close)
                        return damaged(m_p);
                    if (!addText(stack.back(), m_p + 9, close - m_p - 9, true))
                        return false;
                    m_p = close + 3;
                } else if (next == '?') {
                    if (!skipPast("?>", 2))
                        return false;
                } else {
                    return damaged(m_p);
                }
                continue;
            }
            if (stack.size() >= size_t(XmlFileFormat::kMaxDepth))
                return damaged(m_p);
            QString name;
            const char *nameStart;
            qsizetype nameLength;
            bool selfClosing;
            if (!readStartTag(name, nameStart, nameLength, selfClosing))
                return false;
            Open &parent = stack.back();
            TvlrXmlNode *node = parent.node;
            if (node->children.empty()) {
                parent.pendingSpace = nullptr;
                if (allXmlSpace(node->value))
                    node->value.clear();
            }
            if (node->children.empty())
                node->children.reserve(4);   // a key holds a few values: one allocation, not three
            node->children.emplace_back(std::move(name));
            if (!selfClosing)
                stack.push_back({&node->children.back(), nameStart, nameLength});
        }
        // After the root: only white space, comments and processing instructions.
        for (;;) {
            skipSpace();
            if (m_p == m_end)
                return true;
            if (startsWith("<!--")) {
                if (!skipPast("-->", 4))
                    return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>", 2))
                    return false;
            } else {
                return damaged(m_p);
            }
        }
    }

    const char *m_base;
    const char *m_p;
    const char *m_end;
    XmlParseResult m_result;
    std::array<CachedRun, 256> m_runs;
};

// Output buffer written through a raw cursor: room is reserved once per node for the worst case
// (eight bytes per UTF-16 unit) so the hot loop neither checks capacity nor zero-fills.
class OutputBuffer
{
public:
    // Takes over reuse's allocation, so a buffer kept between writes is not faulted in again.
    OutputBuffer(QByteArray &&reuse, qsizetype sizeHint)
        : m_bytes(std::move(reuse))
    {
        m_bytes.resize(std::max<qsizetype>({sizeHint, m_bytes.capacity(), 4096}));
    }

    char *room(qsizetype needed)
    {
        if (m_bytes.size() - m_used < needed)
            m_bytes.resize(std::max(m_bytes.size() * 2, m_used + needed));   // new bytes stay uninitialised
        return m_bytes.data() + m_used;
    }
    void commit(const char *end) { m_used = end - m_bytes.constData(); }
    qsizetype used() const { return m_used; }
    const char *at(qsizetype offset) const { return m_bytes.constData() + offset; }

    void append(const char *text, qsizetype length)
    {
        char *p = room(length);
        std::memcpy(p, text, size_t(length));
        commit(p + length);
    }
    void append(const char *text) { append(text, qsizetype(std::strlen(text))); }

    QByteArray take()
    {
        m_bytes.truncate(m_used);
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    qsizetype m_used = 0;
};

constexpr qsizetype kMaxEncodedUnit = 8;   // "&#xHHHH;"

// How each code unit below 0x80 is written: 0 itself, 1 an entity, 2 a two-digit reference.
constexpr std::array<unsigned char, 128> kAsciiClass = [] {
    std::array<unsigned char, 128> table{};
    for (int u = 0; u < 0x20; ++u)
        table[size_t(u)] = 2;
    table['\t'] = table['\n'] = table['\r'] = 0;
    table['"'] = table['&'] = table['\''] = table['<'] = table['>'] = 1;
    return table;
}();

char *writeEntity(char *p, char16_t u)
{
    const char *entity = u == '"' ? "&quot;" : u == '&' ? "&amp;" : u == '\'' ? "&apos;" : u == '<' ? "&lt;" : "&gt;";
    while (*entity)
        *p++ = *entity++;
    return p;
}

char *writeReference(char *p, char16_t u)
{
    static const char hex[] = "0123456789ABCDEF";
    *p++ = '&';
    *p++ = '#';
    *p++ = 'x';
    if (u >= 0x100) {
        *p++ = hex[u >> 12];
        *p++ = hex[(u >> 8) & 15];
    }
    *p++ = hex[(u >> 4) & 15];
    *p++ = hex[u & 15];
    *p++ = ';';
    return p;
}

char *writeEncodedUnit(char *p, char16_t u)
{
    if (u >= 0x80)
        return writeReference(p, u);
    switch (kAsciiClass[u]) {
    case 0: *p++ = char(u); return p;
    case 1: return writeEntity(p, u);
    default: return writeReference(p, u);
    }
}

// Inside a name, white space and "/" would end the tag name: those become references too.
char *writeNameUnit(char *p, char16_t u)
{
    const bool endsName = u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '/';
    return endsName ? writeReference(p, u) : writeEncodedUnit(p, u);
}

// Needs kMaxEncodedUnit bytes of room per unit. Runs of eight units that are all written as
// themselves (the common case) are narrowed in one step.
template <bool InName>
char *writeUnits(char *p, const char16_t *units, qsizetype count)
{
    qsizetype i = 0;
    for (; i + 8 <= count; i += 8) {
        EightUnits v;
        std::memcpy(&v, units + i, sizeof v);
        // Scalars are given as the vector's own element type: clang rejects char16_t operands here.
        EightUnits special = (v < Unit(0x20)) | (v >= Unit(0x80)) | (v == Unit('"')) | (v == Unit('&'))
            | (v == Unit('\'')) | (v == Unit('<')) | (v == Unit('>'));
        if constexpr (InName)
            special |= (v == Unit(' ')) | (v == Unit('/'));
        std::uint64_t halves[2];
        std::memcpy(halves, &special, sizeof halves);
        if ((halves[0] | halves[1]) == 0) {
            const EightBytes narrow = __builtin_convertvector(v, EightBytes);
            std::memcpy(p, &narrow, sizeof narrow);
            p += 8;
            continue;
        }
        for (qsizetype k = i; k < i + 8; ++k)
            p = InName ? writeNameUnit(p, units[k]) : writeEncodedUnit(p, units[k]);
    }
    for (; i < count; ++i)
        p = InName ? writeNameUnit(p, units[i]) : writeEncodedUnit(p, units[i]);
    return p;
}

char *writeEncoded(char *p, QStringView text)
{
    return writeUnits<false>(p, text.utf16(), text.size());
}

// Names are written like values, except characters that would end the tag name or, in first
// place, make it another kind of markup ("!", "?"): those become references, so a name taken
// from a hand-edited file reads back as itself.
char *writeName(char *p, QStringView name)
{
    if (name.isEmpty())
        return p;
    const char16_t first = name.front().unicode();
    p = first == '!' || first == '?' ? writeReference(p, first) : writeNameUnit(p, first);
    return writeUnits<true>(p, name.utf16() + 1, name.size() - 1);
}

char *writeIndent(char *p, int depth)
{
    std::memset(p, ' ', size_t(depth) * 2);
    return p + size_t(depth) * 2;
}

void appendEncodedTo(OutputBuffer &out, QStringView text)
{
    out.commit(writeEncoded(out.room(text.size() * kMaxEncodedUnit), text));
}

void appendDeclaration(OutputBuffer &out, const XmlProlog &prolog)
{
    out.append("<?xml version=\"");
    appendEncodedTo(out, prolog.hasVersion ? QStringView(prolog.version) : QStringView(u"1.0"));
    out.append("\" encoding=\"");
    appendEncodedTo(out, prolog.hasEncoding ? QStringView(prolog.encoding) : QStringView(u"utf-8"));
    out.append(prolog.standaloneYes ? "\" standalone=\"yes\"?>\r\n" : "\" standalone=\"no\"?>\r\n");
}

void appendLeaf(OutputBuffer &out, const TvlrXmlNode &node, int depth)
{
    const qsizetype nameRoom = node.name.size() * kMaxEncodedUnit;
    char *p = out.room(depth * 2 + 2 * nameRoom + node.value.size() * kMaxEncodedUnit + 8);
    p = writeIndent(p, depth);
    *p++ = '<';
    char *const name = p;
    p = writeName(p, node.name);
    const size_t nameLength = size_t(p - name);
    if (node.value.isEmpty()) {
        std::memcpy(p, "/>\r\n", 4);
        out.commit(p + 4);
        return;
    }
    *p++ = '>';
    p = writeEncoded(p, node.value);
    *p++ = '<';
    *p++ = '/';
    std::memcpy(p, name, nameLength);   // the closing name is the opening one, already encoded
    p += nameLength;
    std::memcpy(p, ">\r\n", 3);
    out.commit(p + 3);
}

void appendTag(OutputBuffer &out, const TvlrXmlNode &node, int depth, bool closing)
{
    char *p = out.room(depth * 2 + node.name.size() * kMaxEncodedUnit + 5);
    p = writeIndent(p, depth);
    *p++ = '<';
    if (closing)
        *p++ = '/';
    p = writeName(p, node.name);
    std::memcpy(p, ">\r\n", 3);
    out.commit(p + 3);
}

// Marks each key that holds a changed node as changed itself, children before their parents,
// so that a key found unchanged can be copied whole.
void markChangedKeys(const TvlrXmlNode &root)
{
    struct Frame
    {
        const TvlrXmlNode *node;
        size_t next;
        bool changedBelow;
    };
    std::vector<Frame> stack{{&root, 0, false}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next < frame.node->children.size()) {
            const TvlrXmlNode &child = frame.node->children[frame.next++];
            if (!child.children.empty())
                stack.push_back({&child, 0, false});
            else if (child.lastWrite.changed)
                frame.changedBelow = true;
            continue;
        }
        const TvlrXmlNode &node = *frame.node;
        if (frame.changedBelow)
            node.lastWrite.changed = true;
        stack.pop_back();
        if (node.lastWrite.changed && !stack.empty())
            stack.back().changedBelow = true;
    }
}

// Records where a node was written relative to its parent's first byte. A node whose place the
// record cannot hold is left marked changed, so it is never copied.
void recordWrite(const TvlrXmlNode &node, qsizetype offset, qsizetype length)
{
    TvlrXmlNode::WriteRecord &record = node.lastWrite;
    if (offset < 0 || offset > qsizetype(UINT32_MAX) || length > qsizetype(INT32_MAX)) {
        record.changed = true;
        return;
    }
    record.offset = quint32(offset);
    record.length = quint32(length);
    record.changed = false;
}

} // namespace

namespace XmlFileFormat {

XmlParseResult parse(const QByteArray &bytes)
{
    return Parser(bytes).run();
}

bool write(const XmlProlog &prolog, const TvlrXmlNode &root, QByteArray &content, qsizetype sizeHint,
           const EarlierWrite *earlier)
{
    if (earlier)
        markChangedKeys(root);
    OutputBuffer out(std::move(content), sizeHint + sizeHint / 8);
    out.append("\xEF\xBB\xBF");
    bool declared = false;
    for (const XmlProlog::Item &item : prolog.items) {
        if (item.declaration) {
            appendDeclaration(out, prolog);
            declared = true;
        } else {
            out.append(item.raw.constData(), item.raw.size());
            out.append("\r\n");
        }
    }
    if (!declared)
        appendDeclaration(out, prolog);

    // start: the node's first byte in this output; earlierStart: in the earlier one, where it was
    // written there (only read for a node with unchanged children, which was).
    struct Frame
    {
        const TvlrXmlNode *node;
        size_t next;
        int depth;
        qsizetype start;
        qsizetype earlierStart;
    };
    std::vector<Frame> stack;
    const qsizetype rootStart = out.used();
    if (root.children.empty()) {
        appendLeaf(out, root, 0);
        recordWrite(root, rootStart, out.used() - rootStart);
    } else {
        appendTag(out, root, 0, false);
        stack.push_back({&root, 0, 0, rootStart, qsizetype(root.lastWrite.offset)});
    }
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next < frame.node->children.size()) {
            const TvlrXmlNode &child = frame.node->children[frame.next++];
            const int depth = frame.depth + 1;
            const qsizetype start = out.used();
            const qsizetype earlierStart = frame.earlierStart + qsizetype(child.lastWrite.offset);
            if (earlier && !child.lastWrite.changed
                && earlierStart + qsizetype(child.lastWrite.length) <= earlier->bytes.size()) {
                out.append(earlier->bytes.constData() + earlierStart, child.lastWrite.length);
                recordWrite(child, start - frame.start, child.lastWrite.length);
            } else if (child.children.empty()) {
                appendLeaf(out, child, depth);
                recordWrite(child, start - frame.start, out.used() - start);
            } else {
                if (depth + 1 >= kMaxDepth)
                    return false;
                appendTag(out, child, depth, false);
                stack.push_back({&child, 0, depth, start, earlierStart});
            }
        } else {
            appendTag(out, *frame.node, frame.depth, true);
            const qsizetype parentStart = stack.size() > 1 ? stack[stack.size() - 2].start : 0;
            recordWrite(*frame.node, frame.start - parentStart, out.used() - frame.start);
            stack.pop_back();
        }
    }
    content = out.take();
    return true;
}

void appendEncoded(QByteArray &out, QStringView text)
{
    OutputBuffer buffer(QByteArray(), text.size() * kMaxEncodedUnit);
    appendEncodedTo(buffer, text);
    out.append(buffer.take());
}

QString decode(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out(text.size(), Qt::Uninitialized);
    const qsizetype length = decodeReferences(text.utf16(), text.size(), reinterpret_cast<char16_t *>(out.data()));
    out.truncate(length);
    return out;
}

QString encodeNodeName(QStringView name)
{
    QString out(name.size(), Qt::Uninitialized);
    QChar *w = out.data();
    for (QChar c : name) {
        *w++ = keptInNodeName(c.unicode()) ? c : QChar(u'_');
    }
    return out;
}

bool sameNameIgnoringAsciiCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const char16_t *x = reinterpret_cast<const char16_t *>(a.data());
    const char16_t *y = reinterpret_cast<const char16_t *>(b.data());
    if (std::memcmp(x, y, size_t(a.size()) * sizeof(char16_t)) == 0)
        return true;   // the same case, as names mostly are
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t p = x[i];
        char16_t q = y[i];
        if (p == q)
            continue;
        if (p >= 'A' && p <= 'Z')
            p += 32;
        if (q >= 'A' && q <= 'Z')
            q += 32;
        if (p != q)
            return false;
    }
    return true;
}

} // namespace XmlFileFormat
