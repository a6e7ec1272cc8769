#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <array>

// Release year of the build; 0 until CargarVersiones runs.
extern qint32 AnioVersion;
// The suite version number; nothing in this program sets it, so it stays 0.
extern qint32 VersionSistema;
// The scaling service's copy of the release year, written by CargarVersiones.
extern qint32 EscalamientoAnioVersion;

// One entry of the module version table.
struct TVersionModulo
{
    qint32 Numero = 0;
    QString Sufijo;

    bool operator==(const TVersionModulo &) const = default;
};

// Entries of the version table, in table order. The first 30 and vmBI are read from the
// embedded text by code; the other four hold fixed numbers.
enum TModuloVersion {
    vmCON, vmVTA, vmPV, vmCXC, vmCXP, vmINV, vmBAN, vmNOM, vmFAC, vmCOM,
    vmCG, vmCB, vmAF, vmRH, vmACT, vmPRE, vmAUD, vmMT, vmEC, vmDI,
    vmPE, vmOC, vmCT, vmREP, vmSEG, vmTES, vmPRD, vmIMP, vmKX, vmCFD,
    vmMotorDatos, vmEsquemaDatos, vmBI, vmClienteDatos, vmEsquemaMinimo,
    CantidadModulosVersion
};

using TTablaVersiones = std::array<TVersionModulo, CantidadModulosVersion>;
extern TTablaVersiones Versiones;

// Sets the year, fills the table from the embedded text and publishes the year and the
// formatted suite version to the scaling service and the message dialogs.
void CargarVersiones();

// One table entry from the embedded text.
TVersionModulo LeerVersion(const QString &aCodigo);

// Dotted three-part form: 72200 -> "7.22.0".
QString FormatearVersion(qint32 n);

// The version text built into the program.
QString TextoVersionesEmbebido();

// Read-only INI text held in memory: trimmed lines, "[name]" opens a section, "key=value"
// lines with key and value trimmed; section and key names compare without regard to case.
class TIniMemoria
{
public:
    explicit TIniMemoria(const QString &aTexto);

    // The value of the first line with that key in that section; empty when there is none.
    QString ReadString(const QString &aSeccion, const QString &aClave, const QString &aDefault = {}) const;

private:
    // Lower-cased section -> (lower-cased key -> value), first occurrence kept.
    QHash<QString, QHash<QString, QString>> FSecciones;
};

// LeerVersion over any INI text, for the table and for tests.
TVersionModulo LeerVersion(const TIniMemoria &aIni, const QString &aCodigo);
