/*
 * Helpers for the fuzz targets. fuzzFail reports a broken invariant and stops the process, and
 * shown renders text for its messages. treeDifference compares two node trees and names the first
 * place where they differ, using shown to build the path. textFromBytes turns fuzz bytes into
 * text. MemoryFileSystem keeps each file as bytes in a hash keyed by path, and failed lookups
 * store their message for lastError.
 */
#include "FuzzSupport.h"

#include "XmlStorageVlr.h"

#include <cstdio>
#include <utility>
#include <vector>

void fuzzFail(const char *what, const QString &detail, const char *file, int line)
{
    // The message is flushed before the trap so that it is not lost when the trap signal ends the
    // run.
    std::fprintf(stderr, "\n==== invariant broken at %s:%d: %s\n%s\n", file, line, what, qPrintable(detail));
    std::fflush(stderr);
    __builtin_trap();
}

QString shown(const QString &text)
{
    // Output is cut after 200 units and the full length is appended: a 250-unit text shows 200
    // units followed by "... (250 units)".
    constexpr qsizetype kLimit = 200;
    QString out;
    for (qsizetype i = 0; i < text.size() && i < kLimit; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u >= 0x20 && u < 0x7F && u != '\\')
            out += QChar(u);
        else
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
    }
    if (text.size() > kLimit)
        out += QStringLiteral("... (%1 units)").arg(text.size());
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString shown(const QByteArray &bytes)
{
    return shown(QString::fromLatin1(bytes));
}

bool sameIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        // Only ASCII letters are folded: 'É' and 'é' still differ.
        if (x >= 'A' && x <= 'Z')
            x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

QString treeDifference(const TvlrXmlNode &expected, const TvlrXmlNode &actual, bool keyValuesWritten)
{
    // Iterative: the reader accepts a thousand levels.
    struct Pair
    {
        const TvlrXmlNode *expected;
        const TvlrXmlNode *actual;
        QString where;
    };
    // Children are pushed in reverse order so that the first child is popped first, which keeps
    // the depth-first order of a recursive walk.
    std::vector<Pair> pending{{&expected, &actual, QStringLiteral("/")}};
    while (!pending.empty()) {
        Pair pair = std::move(pending.back());
        pending.pop_back();
        const TvlrXmlNode &e = *pair.expected;
        const TvlrXmlNode &a = *pair.actual;
        const QString where = pair.where + shown(e.name);
        if (e.name != a.name)
            return where + QStringLiteral(": name ") + shown(a.name);
        // The counts are compared before the children are paired, so a.children[i] below stays in
        // range.
        if (e.children.size() != a.children.size()) {
            return where + QStringLiteral(": %1 children instead of %2")
                               .arg(a.children.size())
                               .arg(e.children.size());
        }
        // A leaf's value is always compared; a key's value is compared only when keyValuesWritten
        // is set.
        if (e.children.empty() || keyValuesWritten) {
            if (e.value != a.value)
                return where + QStringLiteral(": value ") + shown(a.value) + QStringLiteral(" instead of ") + shown(e.value);
        } else if (!a.value.isEmpty()) {
            return where + QStringLiteral(": key with value ") + shown(a.value);
        }
        for (size_t i = e.children.size(); i-- > 0;)
            pending.push_back({&e.children[i], &a.children[i], where + QLatin1Char('/')});
    }
    return QString();
}

QString textFromBytes(const uint8_t *data, size_t size)
{
    QString text;
    text.reserve(qsizetype(size));
    size_t i = 0;
    while (i < size) {
        const unsigned c = data[i];
        // A 0xFF with fewer than two bytes after it is kept as a plain byte. For example, FF 3D D8
        // gives the unit 0xD83D.
        if (c == 0xFF && i + 2 < size) {
            text += QChar(char16_t(data[i + 1] | (data[i + 2] << 8)));
            i += 3;
            continue;
        }
        int length = 0;
        unsigned cp = 0;
        unsigned min = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2; cp = c & 0x1F; min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3; cp = c & 0x0F; min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4; cp = c & 0x07; min = 0x10000;
        }
        // The sequence is refused when it has a bad continuation byte, is overlong (cp below min),
        // is a surrogate or is above 0x10FFFF. Then only the lead byte is taken: C0 80 decodes to
        // 0, which is below 0x80, so 0xC0 is emitted and 0x80 is read on its own.
        bool wellFormed = length > 0 && i + size_t(length) <= size;
        for (int k = 1; wellFormed && k < length; ++k) {
            const unsigned cc = data[i + size_t(k)];
            wellFormed = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        wellFormed = wellFormed && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!wellFormed) {
            text += QChar(char16_t(c));
            ++i;
            continue;
        }
        // F0 9F 98 80 gives U+1F600, which is written as D83D DE00.
        if (cp > 0xFFFF) {
            text += QChar(QChar::highSurrogate(cp));
            text += QChar(QChar::lowSurrogate(cp));
        } else {
            text += QChar(char16_t(cp));
        }
        i += size_t(length);
    }
    return text;
}

// The size limit is ignored and the whole content is returned.
bool MemoryFileSystem::readFile(const QString &path, QByteArray &content, qsizetype)
{
    const auto it = files.constFind(path);
    if (it == files.cend()) {
        m_lastError = QStringLiteral("no such file: ") + path;
        return false;
    }
    content = *it;
    return true;
}

// An existing entry is overwritten, and the durability is ignored.
bool MemoryFileSystem::writeFile(const QString &path, const QByteArray &content, Durability, const QString &)
{
    files.insert(path, content);
    return true;
}

bool MemoryFileSystem::copyFile(const QString &from, const QString &to)
{
    const auto it = files.constFind(from);
    if (it == files.cend()) {
        m_lastError = QStringLiteral("no such file: ") + from;
        return false;
    }
    files.insert(to, QByteArray(*it));
    return true;
}

bool MemoryFileSystem::rename(const QString &from, const QString &to)
{
    // When the source is missing, nothing changes and copyFile has set the error.
    if (!copyFile(from, to))
        return false;
    files.remove(from);
    return true;
}

bool MemoryFileSystem::remove(const QString &path)
{
    // This returns true even when the path does not exist.
    files.remove(path);
    return true;
}
