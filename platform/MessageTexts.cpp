/*
 * Gives the message-box caption. It is an explicit title when one was set, otherwise a title
 * derived from the program file's name. The optional keeps "never set" apart from an empty title.
 */
#include "MessageTexts.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>

QString TextoVersion;
QString TextoVersionAdicional;

namespace {
std::optional<QString> &titleOverride()
{
    static std::optional<QString> title;
    return title;
}
} // namespace

QString ApplicationTitleFromProgram(const QString &aProgramPath)
{
    QString name = QFileInfo(aProgramPath).fileName();
    // Example: "/usr/bin/REPORTS.x.y" gives "REPORTS" here, then "Reports" below; a one-letter
    // name stays as it is.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString ApplicationTitle()
{
    if (titleOverride())
        return *titleOverride();
    // Without a QCoreApplication there is no program path, so the title is empty.
    if (!QCoreApplication::instance())
        return QString();
    return ApplicationTitleFromProgram(QCoreApplication::applicationFilePath());
}

void SetApplicationTitle(const QString &aTitle)
{
    titleOverride() = aTitle;
}

void ResetApplicationTitle()
{
    titleOverride().reset();
}
