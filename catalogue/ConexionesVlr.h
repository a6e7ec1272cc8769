#pragma once

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

enum class TTipoAcceso : quint8 {
    taRemoto = 0,
    taLocal = 1,
};

enum class TProtocolo : quint8 {
    prTCP = 0,
    prNetBeui = 1,
    prSPX = 2,
};

// One connection; its name is the key under which the catalogue keeps it.
struct TDatosConexion
{
    TTipoAcceso TipoAcceso = TTipoAcceso::taRemoto;
    QString ServerName;
    TProtocolo Protocolo = TProtocolo::prTCP;
    QString DirDatos;
};

// Shows a validation warning to the user. The application routes it to its warning box;
// without one the text goes to the Qt message log.
using TvlrAvisoConexion = std::function<void(const QString &mensaje)>;

class TxmlRegistry;
class TvlrAppXMLFileStorage;

// The suite's named database connections, as kept under "\Software\Velora\Conexiones" of the
// machine-wide settings file. Released with its owner.
class TvlrConexiones : public QObject
{
    Q_OBJECT

public:
    explicit TvlrConexiones(QObject *AOwner = nullptr, TvlrAvisoConexion aviso = {});
    ~TvlrConexiones() override;

    void SetAviso(TvlrAvisoConexion aviso);

    // Validates, then appends; a local connection is stored without server and with prTCP.
    bool Add(QString AConnectName, TTipoAcceso ATipoAcceso, const QString &AServerName,
             TProtocolo AProtocolo, const QString &ADirDatos);
    void Delete(const QString &AConnectName);
    // The same for many names at once, in time linear in the catalogue's size.
    void DeleteAll(const QStringList &AConnectNames);
    // Loads the catalogue the first time, then replaces Lista with every name in catalogue order.
    void GetNames(QStringList &Lista);
    void Clear();

    // Replaces the content with the connections stored in the settings file.
    void Load();
    // Rewrites the stored list from the catalogue with one write of the settings file. Returns
    // false when the file could not be written (the catalogue itself is unchanged); a lock failure
    // is raised as EVlrError.
    bool Save();

    enum class TResultadoCambio {
        Guardado,     // the changed list is stored
        Rechazado,    // the change refused itself (a validation message was shown); nothing written
        NoGuardado    // the settings file could not be written; it keeps the list it had
    };
    // One change to the stored list, safe against other programs that edit it: under one hold of
    // the settings file's lock the list is read again, aCambio applies the change to the catalogue
    // (returning false to refuse it) and the list is written with one flush. Whatever else the file
    // holds is kept as it is on disk. Unless it is stored, the catalogue is left as it was read.
    // Validation messages are shown once the lock is released.
    TResultadoCambio Aplicar(const std::function<bool()> &aCambio);
    // After a save or change that was not stored: why, in the user's words ("Permiso denegado").
    QString MotivoNoGuardado() const { return FMotivoNoGuardado; }
    // The group that may change the settings file when the last save was refused to this user.
    QString GrupoConPermiso() const { return FGrupoConPermiso; }
    // What the first load that found the settings file damaged did about it, in the user's words
    // (what was wrong, where the list came from, where the damaged file was kept); empty when
    // every load read it cleanly.
    QString InformeDeCarga() const { return FInformeDeCarga; }
    // The settings file that holds the list.
    static QString ArchivoDeConexiones();

    QString ConexionActual() const { return FConexionActual; }
    // The current connection's name as stored, which may differ in letter case from the name it
    // was selected by; raises EVlrError when none is selected.
    QString NombreGuardado() const { return ConexionAsignada() ? FConexiones.at(FIndex).Nombre : QString(); }
    // Selects by name, ignoring letter case; raises EVlrError when the name is not in the catalogue.
    void SetConexionActual(const QString &value);

    bool UsarSintaxisLegacy() const { return FUsarSintaxisLegacy; }
    void SetUsarSintaxisLegacy(bool value) { FUsarSintaxisLegacy = value; }

    // Accessors of the current connection; each raises EVlrError when none is selected.
    TTipoAcceso TipoAcceso() const;
    QString ServerName() const;
    TProtocolo Protocolo() const;
    QString DirDatos() const;
    QString DataBasePath() const;

    bool Loaded() const { return FLoaded; }
    qsizetype Count() const { return FConexiones.size(); }

    // The machine-wide settings file as a registry at its root: the one last read or written
    // while the file still holds exactly that, otherwise the file read anew.
    TxmlRegistry &Registro(quint32 aAcceso);

private:
    // A name as the look-ups know it: its search key (in lower case under the user's locale, and
    // its length, which is part of the key) and the name it comes back with from the settings file
    // in lower case, each with its hash. Keys are compared and hashed ignoring ASCII letter case,
    // so a name of ASCII letters serves as its own key unlowered: most names are both keys at once
    // and share the name's string.
    struct TClaves
    {
        QString Busqueda;
        qint32 Longitud = 0;
        bool RecargadoEsBusqueda = false;   // then Recargado is left empty
        QString Recargado;
        size_t HashBusqueda = 0;
        size_t HashRecargado = 0;

        const QString &TextoRecargado() const { return RecargadoEsBusqueda ? Busqueda : Recargado; }
        bool MismaBusqueda(const TClaves &otras) const;
        bool MismoRecargado(const TClaves &otras) const;
    };
    struct TEntradaConexion
    {
        QString Nombre;
        TDatosConexion Datos;
        TClaves Claves;
    };
    // Positions of the entries by one of their keys, so loading and validating stay linear in the
    // number of connections: open addressing over positions, with no allocation per entry.
    class TIndice
    {
    public:
        using TIguales = bool (TClaves::*)(const TClaves &) const;
        TIndice(size_t TClaves::*hash, TIguales iguales) : FHash(hash), FIguales(iguales) {}
        qsizetype Buscar(const QList<TEntradaConexion> &entradas, const TClaves &claves) const;
        void Agregar(const QList<TEntradaConexion> &entradas, qsizetype posicion);
        // Room for that many entries in an empty index, so adding them never grows it.
        void Reservar(qsizetype entradas);
        void Limpiar();

    private:
        // The hash's high bits, kept in the slot: most other entries are passed over without
        // reading them.
        static quint64 Etiqueta(size_t hash) { return quint64(hash) >> 32; }

        size_t TClaves::*FHash;
        TIguales FIguales;
        std::vector<quint64> FRanuras;   // the hash's tag above position + 1; 0 is free
        size_t FUsadas = 0;
    };

    qsizetype IndexOf(const QString &AConnectName) const;
    void ClaveDeBusqueda(const QString &AConnectName, TClaves &claves) const;
    void Reindexar();
    void LeerDe(TxmlRegistry &registro);
    bool EscribirEn(TxmlRegistry &registro) const;
    TClaves Claves(const QString &AConnectName) const;
    bool ValidarDatos(const QString &AConnectName, const TClaves &claves, TTipoAcceso ATipoAcceso,
                      const QString &AServerName, const QString &ADirDatos) const;
    bool ConexionAsignada() const;
    const TDatosConexion &Actual() const;
    void Avisar(const QString &mensaje) const;

    QList<TEntradaConexion> FConexiones;
    std::unique_ptr<TxmlRegistry> FRegistro;   // the settings file as last read or written
    TIndice FPosiciones {&TClaves::HashBusqueda, &TClaves::MismaBusqueda};
    TIndice FNombresRecargados {&TClaves::HashRecargado, &TClaves::MismoRecargado};
    QLocale FLocale = QLocale::system();
    // The locale lowers ASCII letters to ASCII ones (not so in Turkish): names made of ASCII are
    // their own search key.
    bool FMinusculasAscii = FLocale.toLower(QStringLiteral("AZI")) == QLatin1String("azi");
    QStringList *FAvisosDiferidos = nullptr;
    mutable QString FMotivoNoGuardado;
    mutable QString FGrupoConPermiso;
    QString FInformeDeCarga;
    QString FConexionActual;
    qint32 FIndex = -1;
    bool FLoaded = false;
    bool FEnLoad = false;
    bool FUsarSintaxisLegacy = false;
    TvlrAvisoConexion FAviso;
};

// What the user is told when the settings file would not take a change: aAccion is "guardar" or
// "eliminar"; the second line names the file and the system's reason, so the user knows what to fix.
// A third line names the group whose members may save (aGrupo), when the user is not one of them.
QString MensajeNoGuardado(const QString &aAccion, const QString &aNombre, const QString &aArchivo,
                          const QString &aMotivo, const QString &aGrupo = QString());
// That line alone, with the line break before it; empty without a group.
QString LineaGrupoConPermiso(const QString &aGrupo);

// What a load found wrong with the settings file and did about it; empty when it read cleanly.
QString InformeDeLaCarga(const TvlrAppXMLFileStorage &aStorage);

// A registration the catalogue refused (its validation message says why).
QString MensajeNoRegistrada(const QString &aNombre);

// The name a connection comes back with from the settings file: the file cannot hold spaces,
// accented letters or surrounding blanks in key names, so "Mi Empresa", "Mi_Empresa" and
// " Mi Empresa" all come back as "Mi Empresa".
QString NombreDevueltoPorElArchivo(const QString &name);
