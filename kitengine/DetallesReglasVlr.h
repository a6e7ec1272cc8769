#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The details windows' rules that need no widget: the saved file's name and layout, the grid
// set-up text and the count line.
namespace DetallesVlr {

// The file name proposed when none was saved before.
inline const QString NombrePorOmision = QStringLiteral("Rechazos");

// aNombre with ".txt" appended unless its file name holds ".txt" already (case-sensitive:
// "informe.TXT" becomes "informe.TXT.txt"); the folders it lies in do not count.
QString ConExtensionTxt(const QString &aNombre);

// The folder part of a path, up to and including its last separator ("/" or "\"); empty when
// there is none.
QString StripOffPath(const QString &aValor);

// The name of the file without its folder and without its last extension.
QString NombreSinExtension(const QString &aRuta);

// The overwrite question for an existing file.
QString PreguntaReemplazar(const QString &aNombre);

// One column set-up of ConfGrid: field name, display width, display label.
struct TConfColumna
{
    QString Campo;
    QString Ancho;
    QString Titulo;
};

// ConfGrid split at ";" into triples; false, and nothing set up, when the number of items is not
// a multiple of 3 (a trailing ";" adds an empty last item).
bool LeerConfGrid(const QString &aConfGrid, QList<TConfColumna> *aColumnas);

// "1,234 F": the record count in the display number format, a space and the footer.
QString LineaConteo(qint64 aConteo, const QString &aFooter);

// One record's line: its fields' texts separated by two spaces.
QString LineaRegistro(const QStringList &aTextos);

// Whether the system's ANSI code page holds every character of aTexto.
bool CabeEnCodigoAnsi(const QString &aTexto);

// How a saved file is encoded: the system's ANSI code page, with "?" for what it cannot hold, or
// UTF-8 with a byte-order mark.
enum class TCodificacion { Ansi, Utf8 };

// The question asked before saving text the ANSI code page cannot hold.
QString PreguntaCodificacion();

// What a file starts with in an encoding: the byte-order mark for UTF-8, nothing otherwise.
QByteArray InicioArchivo(TCodificacion aCodificacion);

// Lines as the saved file holds them, each ended by CR LF.
QByteArray BytesArchivo(const QStringList &aLineas, TCodificacion aCodificacion = TCodificacion::Ansi);

} // namespace DetallesVlr
