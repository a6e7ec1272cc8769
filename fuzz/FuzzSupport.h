#pragma once

#include "FileSystem.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <cstddef>

struct TvlrXmlNode;

// Reports a broken invariant and stops the run, so libFuzzer keeps the input as a crash.
[[noreturn]] void fuzzFail(const char *what, const QString &detail, const char *file, int line);

#define FUZZ_CHECK(condition, detail)                                                                \
    do {                                                                                             \
        if (!(condition))                                                                            \
            fuzzFail(#condition, (detail), __FILE__, __LINE__);                                      \
    } while (0)

// A readable, short rendering of a text for failure messages: non-printable units as \uXXXX.
QString shown(const QString &text);
QString shown(const QByteArray &bytes);

// Where two trees differ, or an empty text when they are equal. Keys are written without their
// text, so with keyValuesWritten false an expected key's value is not compared and the actual key
// must have none.
QString treeDifference(const TvlrXmlNode &expected, const TvlrXmlNode &actual, bool keyValuesWritten);

bool sameIgnoringAsciiCase(const QString &a, const QString &b);

// Text from fuzz bytes: well-formed UTF-8 sequences become their characters, so a starting corpus
// of plain text works; 0xFF followed by two bytes is one raw UTF-16 unit (lone surrogates, digits
// of other scripts); any other byte stands for the unit of the same value.
QString textFromBytes(const uint8_t *data, size_t size);

// The settings file and its neighbours held in memory: loads and flushes of the storage run
// without touching the disk (only the cross-process lock file is real).
class MemoryFileSystem : public FileSystem
{
public:
    QHash<QString, QByteArray> files;

    bool exists(const QString &path) const override { return files.contains(path); }
    bool isReadOnly(const QString &) const override { return false; }
    bool modifiedAfter(const QString &, const QDateTime &) const override { return false; }
    bool createFolders(const QString &) override { return true; }
    bool readFile(const QString &path, QByteArray &content, qsizetype limit = -1) override;
    bool writeFile(const QString &path, const QByteArray &content, Durability, const QString & = QString()) override;
    bool replaceFile(const QString &path, const QByteArray &content, Durability durability) override
    {
        return writeFile(path, content, durability);
    }
    bool copyFile(const QString &from, const QString &to) override;
    bool rename(const QString &from, const QString &to) override;
    bool remove(const QString &path) override;
    bool syncFolder(const QString &) override { return true; }
    QString lastError() const override { return m_lastError; }

private:
    QString m_lastError;
};
