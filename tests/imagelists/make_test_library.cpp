// Writes the images of a small resource library described by a text file, and the Qt resource
// list that packs them, into a folder: make_test_library <description> <folder>.
//
// Description lines (blank lines and lines starting with # are skipped):
//   normal  <name> <size>...   an image "VLR_<name>_<size>" per size
//   legacy  <name> <size>...   an image "VLR_<name>L_<size>" per size
//   corrupt <name> <size>...   "VLR_<name>_<size>" holding bytes that are not an image
//   list    <name>...          names appended to the library's ordered name list
//
// Every image is one flat colour that tells what was loaded: red is the size times four, green
// is 255 for the normal variant and 0 for the legacy one, blue is 200.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_test_library <description> <folder>\n");
        return 2;
    }
    QFile description(QString::fromLocal8Bit(argv[1]));
    if (!description.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }

    QString pngEntries;
    QStringList names;
    int lineNumber = 0;
    while (!description.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(description.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString kind = words.takeFirst();
        if (kind == QLatin1String("list")) {
            names += words;
            continue;
        }
        if (words.size() < 2 || (kind != QLatin1String("normal") && kind != QLatin1String("legacy")
                                 && kind != QLatin1String("corrupt"))) {
            std::fprintf(stderr, "%s:%d: bad line\n", argv[1], lineNumber);
            return 1;
        }
        const QString name = words.takeFirst();
        for (const QString &sizeText : std::as_const(words)) {
            const int size = sizeText.toInt();
            const bool legacy = kind == QLatin1String("legacy");
            const QString resource = QStringLiteral("VLR_%1%2_%3").arg(name, legacy ? QStringLiteral("L") : QString()).arg(size);
            const QString path = folder.absoluteFilePath(resource + QStringLiteral(".png"));
            bool written;
            if (kind == QLatin1String("corrupt")) {
                QFile file(path);
                written = file.open(QIODevice::WriteOnly) && file.write("not an image") == 12;
            } else {
                QImage image(size, size, QImage::Format_ARGB32);
                image.fill(QColor(size * 4, legacy ? 0 : 255, 200));
                written = image.save(path, "PNG");
            }
            if (!written) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            pngEntries += QStringLiteral("    <file alias=\"%1\">%2</file>\n").arg(resource, path);
        }
    }

    QString lists;
    if (!names.isEmpty()) {
        QFile list(folder.absoluteFilePath(QStringLiteral("VLR_Nombres.txt")));
        if (!list.open(QIODevice::WriteOnly) || list.write((names.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write the name list\n");
            return 1;
        }
        lists = QStringLiteral("  <qresource prefix=\"/LISTA\">\n    <file alias=\"VLR_Nombres\">%1</file>\n  </qresource>\n")
                    .arg(list.fileName());
    }

    QFile qrc(folder.absoluteFilePath(QStringLiteral("VlrRes.qrc")));
    const QString content = QStringLiteral("<RCC>\n  <qresource prefix=\"/PNG\">\n%1  </qresource>\n%2</RCC>\n").arg(pngEntries, lists);
    if (!qrc.open(QIODevice::WriteOnly) || qrc.write(content.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(qrc.fileName()));
        return 1;
    }
    return 0;
}
