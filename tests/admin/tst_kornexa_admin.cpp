// kornexa-admin as administrators run it: the real program on a settings file in a temporary
// folder, its output, its exit code and the file's bytes afterwards.

#include "AdminTestSupport.h"
#include "ConexionesVlr.h"
#include "NamedLock.h"
#include "TextoConsola.h"
#include "XmlStorageVlr.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <pty.h>
#include <unistd.h>

namespace {

// Local connection with a Windows-style folder that already ends in a backslash.
const TConexionSembrada kDemo {QStringLiteral("Demo"), 1, QString(), 0, QStringLiteral("C:\\Demo\\")};
// Remote connection whose server is stored as host/port; list and show give it back as srv01:3050.
const TConexionSembrada kMatriz {QStringLiteral("Matriz"), 0, QStringLiteral("srv01/3050"), 0,
                                 QStringLiteral("/srv/velora/matriz/")};
// Protocol 1, which list --json reports as NetBeui.
const TConexionSembrada kSucursal {QStringLiteral("Sucursal"), 0, QStringLiteral("norte"), 1,
                                   QStringLiteral("D:\\Datos\\")};

// Any parse error or a document that is not an array gives an empty array, so a later size check
// fails instead of reading a bad result.
QJsonArray JsonDe(const QString &aTexto)
{
    QJsonParseError error;
    const QJsonDocument documento = QJsonDocument::fromJson(aTexto.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !documento.isArray())
        return {};
    return documento.array();
}

} // namespace

class TstKornexaAdmin : public QObject
{
    Q_OBJECT

private slots:
    void displayWidth_data();
    void displayWidth();

    void listShowsStoredOrderInAlignedColumns();
    void listJsonHasStableKeysAndStoredNames();
    void emptyListInBothForms();
    void show_data();
    void show();

    void addRegistersAsTheDialogStores_data();
    void addRegistersAsTheDialogStores();
    void refusedAddChangesNoByte_data();
    void refusedAddChangesNoByte();
    void nameWithAccentsAndSpaces();

    void editReplacesAndMovesToEnd();
    void editRefusals_data();
    void editRefusals();

    void deleteAsksOnATerminal_data();
    void deleteAsksOnATerminal();
    void deleteWithoutTerminalNeedsYes();

    void exportThenImportRestoresTheList();
    void importIsAllOrNothing_data();
    void importIsAllOrNothing();
    void importReplaceAndStandardInput();
    void importAmendsAsAddDoes();
    void damagedFileIsSaid();

    void usage_data();
    void usage();
    void helpForEveryCommand();

    void unwritableFileIsSaidAndChangesNothing_data();
    void unwritableFileIsSaidAndChangesNothing();
    void lockFailureChangesNothing();
};

void TstKornexaAdmin::displayWidth_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("ancho");
    QTest::newRow("ascii") << "Demo" << 4;
    QTest::newRow("composed accents") << QStringLiteral("Compañía") << 8;
    QTest::newRow("decomposed accents") << QStringLiteral("Compan\u0303i\u0301a") << 8;
    QTest::newRow("wide") << QStringLiteral("東京") << 4;
    QTest::newRow("astral wide") << QString::fromUcs4(U"\U0001F600x") << 3;
    QTest::newRow("empty") << QString() << 0;
}

void TstKornexaAdmin::displayWidth()
{
    QFETCH(QString, texto);
    QFETCH(int, ancho);
    QCOMPARE(AnchoEnPantalla(texto), ancho);
}

void TstKornexaAdmin::listShowsStoredOrderInAlignedColumns()
{
    TEntornoAdmin entorno;
    const TConexionSembrada acentos {QStringLiteral("Norte"), 1, QString(), 0, QStringLiteral("/srv/compañía/")};
    const TConexionSembrada ancha {QStringLiteral("Tokio"), 0, QStringLiteral("東京"), 0, QStringLiteral("/d/")};
    // The second Sembrar call adds Sur after these four, as the expected output shows. Its folder
    // is written in decomposed form.
    entorno.Sembrar({kSucursal, acentos, ancha, kDemo});
    // Decomposed on disk: one column per letter all the same.
    entorno.Sembrar({{QStringLiteral("Sur"), 1, QString(), 0, QStringLiteral("/srv/compan\u0303i\u0301a/")}});

    const TSalidaAdmin r = entorno.Correr({QStringLiteral("list")});
    QCOMPARE(r.Codigo, 0);
    QCOMPARE(r.Error, QString());
    const QString esperado = QStringLiteral(
        "NOMBRE    ACCESO  SERVIDOR  CARPETA DE DATOS  BASE DE DATOS\n"
        "Sucursal  Remota  norte     D:\\Datos\\         inet://norte/D:\\Datos\\\n"
        "Norte     Local             /srv/compañía/    xnet:///srv/compañía/\n"
        "Tokio     Remota  東京      /d/               inet://東京//d/\n"
        "Demo      Local             C:\\Demo\\          xnet://C:\\Demo\\\n"
        "Sur       Local             /srv/compan\u0303i\u0301a/    xnet:///srv/compan\u0303i\u0301a/\n");
    QCOMPARE(r.Salida, esperado);
}

void TstKornexaAdmin::listJsonHasStableKeysAndStoredNames()
{
    TEntornoAdmin entorno;
    entorno.Sembrar({kMatriz, kDemo, kSucursal});
    // Entries come in stored order. The server shows with a colon and the protocol by name.
    const TSalidaAdmin r = entorno.Correr({QStringLiteral("list"), QStringLiteral("--json")});
    QCOMPARE(r.Codigo, 0);
    const QJsonArray lista = JsonDe(r.Salida);
    QCOMPARE(lista.size(), 3);
    QCOMPARE(lista.at(0).toObject(),
             (QJsonObject {{"name", "Matriz"},
                           {"access", "Remota"},
                           {"server", "srv01:3050"},
                           {"protocol", "TCP"},
                           {"folder", "/srv/velora/matriz/"},
                           {"database", "inet://srv01:3050//srv/velora/matriz/"}}));
    QCOMPARE(lista.at(1).toObject().value("database").toString(), QStringLiteral("xnet://C:\\Demo\\"));
    QCOMPARE(lista.at(2).toObject().value("protocol").toString(), QStringLiteral("NetBeui"));
    // Keys in the same order in every object, whatever their content.
    QCOMPARE(r.Salida.count(QStringLiteral("\"name\": ")), 3);
    // QJsonObject equality does not depend on key order, so the order is checked in the raw text.
    const qsizetype primero = r.Salida.indexOf(QStringLiteral("\"name\""));
    QVERIFY(primero < r.Salida.indexOf(QStringLiteral("\"access\"")));
    QVERIFY(r.Salida.indexOf(QStringLiteral("\"folder\"")) < r.Salida.indexOf(QStringLiteral("\"database\"")));
}

// Reading an absent settings file lists nothing in either form, and does not create the file.
void TstKornexaAdmin::emptyListInBothForms()
{
    TEntornoAdmin entorno;
    TSalidaAdmin r = entorno.Correr({QStringLiteral("list"), QStringLiteral("--json")});
    QCOMPARE(r.Codigo, 0);
    QCOMPARE(r.Salida, QStringLiteral("[]\n"));
    r = entorno.Correr({QStringLiteral("list")});
    QCOMPARE(r.Codigo, 0);
    QCOMPARE(r.Salida, QStringLiteral("No hay conexiones registradas.\n"));
    QVERIFY(!QFileInfo::exists(entorno.Archivo()));
}

// Lookups ignore letter case but print the stored name. A trailing space is kept as part of the
// name, so "Demo " is not found and the message shows two spaces. The JSON form is indented two
// spaces, escapes backslashes, and gives a local connection an empty server and TCP.
void TstKornexaAdmin::show_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("salida");
    QTest::addColumn<QString>("error");
    QTest::newRow("other letter case shows the stored name")
        << QStringList {"show", "MATRIZ"} << 0
        << QStringLiteral("Nombre:            Matriz\n"
                          "Tipo de acceso:    Remota\n"
                          "Servidor:          srv01:3050\n"
                          "Protocolo:         TCP\n"
                          "Carpeta de datos:  /srv/velora/matriz/\n"
                          "Base de datos:     inet://srv01:3050//srv/velora/matriz/\n")
        << QString();
    QTest::newRow("json") << QStringList {"show", "demo", "--json"} << 0
                          << QStringLiteral("{\n  \"name\": \"Demo\",\n  \"access\": \"Local\",\n  \"server\": \"\",\n"
                                            "  \"protocol\": \"TCP\",\n  \"folder\": \"C:\\\\Demo\\\\\",\n"
                                            "  \"database\": \"xnet://C:\\\\Demo\\\\\"\n}\n")
                          << QString();
    QTest::newRow("not stored") << QStringList {"show", "Nada"} << 4 << QString()
                                << QStringLiteral("Error al seleccionar conexión. Nada no existe.\n");
    QTest::newRow("trailing space is another name")
        << QStringList {"show", "Demo "} << 4 << QString()
        << QStringLiteral("Error al seleccionar conexión. Demo  no existe.\n");
}

// Standard output, standard error and the exit code are each compared exactly.
void TstKornexaAdmin::show()
{
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    QFETCH(QString, salida);
    QFETCH(QString, error);
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo, kMatriz});
    const TSalidaAdmin r = entorno.Correr(argumentos);
    QCOMPARE(r.Salida, salida);
    QCOMPARE(r.Error, error);
    QCOMPARE(r.Codigo, codigo);
}

// The folder gets a trailing separator of its own style: a backslash where it already has one,
// otherwise a slash. "--folder=VALUE" works like a separate value. A server given as srv/3050 is
// stored as srv:3050. After "--", "-Guion" is taken as the name, not as an option.
void TstKornexaAdmin::addRegistersAsTheDialogStores_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<TConexionSembrada>("guardada");
    QTest::newRow("local gets a backslash")
        << QStringList {"add", "Nueva", "--local", "--folder", "C:\\Velora datos"}
        << TConexionSembrada {"Nueva", 1, "", 0, "C:\\Velora datos\\"};
    QTest::newRow("slashes get a slash")
        << QStringList {"add", "Nueva", "--local", "--folder=/srv/datos"} << TConexionSembrada {"Nueva", 1, "", 0, "/srv/datos/"};
    QTest::newRow("separator already there")
        << QStringList {"add", "Nueva", "--local", "--folder", "/srv/datos/"}
        << TConexionSembrada {"Nueva", 1, "", 0, "/srv/datos/"};
    QTest::newRow("remote server slash stored as colon")
        << QStringList {"add", "Nueva", "--remote", "--server", "srv/3050", "--folder", "/d"}
        << TConexionSembrada {"Nueva", 0, "srv:3050", 0, "/d/"};
    QTest::newRow("name after --") << QStringList {"add", "--local", "--folder", "/d", "--", "-Guion"}
                                   << TConexionSembrada {"-Guion", 1, "", 0, "/d/"};
}

// A successful add prints nothing and exits 1. The new connection is stored after the existing
// ones.
void TstKornexaAdmin::addRegistersAsTheDialogStores()
{
    QFETCH(QStringList, argumentos);
    QFETCH(TConexionSembrada, guardada);
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo, kMatriz});
    const TSalidaAdmin r = entorno.Correr(argumentos);
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Salida, QString());
    QCOMPARE(r.Codigo, 1);
    QCOMPARE(entorno.Guardadas(), (QList<TConexionSembrada> {kDemo, kMatriz, guardada}));
}

// Every refusal exits 4. A name matching a stored one in any letter case is a duplicate. Names,
// servers or folders of only spaces are blank. "Mat_riz" is refused because it reads back from the
// file as "Mat riz", the name already seeded.
void TstKornexaAdmin::refusedAddChangesNoByte_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QStringList>("error");
    QTest::newRow("registered in another case")
        << QStringList {"add", "DEMO", "--local", "--folder", "/x"}
        << QStringList {"La conexión \"DEMO\" ya se encuentra registrada."};
    QTest::newRow("blank name") << QStringList {"add", "   ", "--local", "--folder", "/x"}
                                << QStringList {"El nombre de la conexión no es válido.",
                                                "No es posible registrar la conexión \"   \"."};
    QTest::newRow("blank server") << QStringList {"add", "Otra", "--remote", "--server", " ", "--folder", "/x"}
                                  << QStringList {"El nombre del servidor no es válido.",
                                                  "No es posible registrar la conexión \"Otra\"."};
    QTest::newRow("blank folder") << QStringList {"add", "Otra", "--local", "--folder", "  "}
                                  << QStringList {"El directorio de datos de la conexión no es válido.",
                                                  "No es posible registrar la conexión \"Otra\"."};
    QTest::newRow("backslash in the name") << QStringList {"add", "A\\B", "--local", "--folder", "/x"}
                                           << QStringList {"El nombre de la conexión no es válido.",
                                                           "No es posible registrar la conexión \"A\\B\"."};
    QTest::newRow("reads back as a stored name")
        << QStringList {"add", "Mat_riz", "--local", "--folder", "/x"}
        << QStringList {"El nombre de la conexión no es válido.",
                        "El nombre \"Mat_riz\" vuelve del archivo de configuración como \"Mat riz\", igual que el de la "
                        "conexión registrada \"Mat riz\".",
                        "No es posible registrar la conexión \"Mat_riz\"."};
}

// The settings file keeps its exact bytes, and no file is added to or removed from common/Velora.
void TstKornexaAdmin::refusedAddChangesNoByte()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QStringList, error);
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo, {QStringLiteral("Mat riz"), 1, QString(), 0, QStringLiteral("/m/")}});
    const QByteArray antes = entorno.Bytes();
    const QStringList historia = QDir(entorno.Ruta(QStringLiteral("common/Velora"))).entryList(QDir::Files);
    const TSalidaAdmin r = entorno.Correr(argumentos);
    QCOMPARE(r.LineasError(), error);
    QCOMPARE(r.Codigo, 4);
    QCOMPARE(entorno.Bytes(), antes);
    QCOMPARE(QDir(entorno.Ruta(QStringLiteral("common/Velora"))).entryList(QDir::Files), historia);
}

// Each accented letter and each space becomes an underscore in the stored key. Underscores read
// back as spaces, so "Compañía Norte" comes back as "Compa  a Norte", with two spaces. The folder
// keeps its accents as character references. add still exits 1.
void TstKornexaAdmin::nameWithAccentsAndSpaces()
{
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo});
    TSalidaAdmin r = entorno.Correr({QStringLiteral("add"), QStringLiteral("Compañía Norte"), QStringLiteral("--remote"),
                                     QStringLiteral("--server"), QStringLiteral("srv"), QStringLiteral("--folder"),
                                     QStringLiteral("/datos/compañía")});
    QCOMPARE(r.Codigo, 1);
    // The file cannot hold the accents in a key's name; the user is told what comes back.
    QCOMPARE(r.LineasError(),
             QStringList {"Registrada; el archivo de configuración la devuelve con el nombre \"Compa  a Norte\"."});
    // Key written as Compa__a_Norte: two underscores for ñ and í, one for the space.
    QVERIFY(entorno.Bytes().contains("<Compa__a_Norte>"));
    QVERIFY(entorno.Bytes().contains("<Directorio_de_datos>/datos/compa&#xF1;&#xED;a/</Directorio_de_datos>"));

    r = entorno.Correr({QStringLiteral("list"), QStringLiteral("--json")});
    const QJsonArray lista = JsonDe(r.Salida);
    QCOMPARE(lista.size(), 2);
    // Listed after Demo under the name it reads back as, while the folder keeps its accents.
    QCOMPARE(lista.at(1).toObject().value("name").toString(), QStringLiteral("Compa  a Norte"));
    QCOMPARE(lista.at(1).toObject().value("folder").toString(), QStringLiteral("/datos/compañía/"));
    QVERIFY(r.Salida.toUtf8().contains("compa\xC3\xB1\xC3\xAD" "a"));   // raw UTF-8, not escaped

    // show finds the read-back name in any letter case.
    r = entorno.Correr({QStringLiteral("show"), QStringLiteral("compa  a norte")});
    QCOMPARE(r.Codigo, 0);
    QVERIFY(r.Salida.startsWith(QStringLiteral("Nombre:            Compa  a Norte\n")));

    // The same name again would overwrite the first on the next save: refused, nothing written.
    const QByteArray antes = entorno.Bytes();
    // The second add gives the same stored key, so it must be refused with the file untouched.
    r = entorno.Correr({QStringLiteral("add"), QStringLiteral("Compañía Norte"), QStringLiteral("--local"),
                        QStringLiteral("--folder"), QStringLiteral("/otra")});
    QCOMPARE(r.Codigo, 4);
    QCOMPARE(r.LineasError(), (QStringList {"El nombre de la conexión no es válido.",
                                            "El nombre \"Compañía Norte\" vuelve del archivo de configuración como "
                                            "\"Compa  a Norte\", igual que el de la conexión registrada \"Compa  a Norte\".",
                                            "No es posible registrar la conexión \"Compañía Norte\"."}));
    QCOMPARE(entorno.Bytes(), antes);
}

// An edit exits 2 and moves the connection to the end. The stored name keeps its case even when it
// is looked up in another. Matriz keeps its server, now written srv01:3050.
void TstKornexaAdmin::editReplacesAndMovesToEnd()
{
    TEntornoAdmin entorno;
    entorno.Sembrar({kMatriz, kDemo, kSucursal});

    TSalidaAdmin r = entorno.Correr({QStringLiteral("edit"), QStringLiteral("matriz"), QStringLiteral("--folder"),
                                     QStringLiteral("/srv/nueva")});
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Codigo, 2);
    // Server kept (with the dialog's colon), folder amended, stored name kept, moved to the end.
    QCOMPARE(entorno.Guardadas(),
             (QList<TConexionSembrada> {kDemo, kSucursal, {"Matriz", 0, "srv01:3050", 0, "/srv/nueva/"}}));

    // The dialog saves every edit with TCP; switching to local drops the server.
    r = entorno.Correr({QStringLiteral("edit"), QStringLiteral("Sucursal"), QStringLiteral("--local")});
    // Sucursal had protocol 1 and a server. As a local connection it has neither server nor
    // protocol 1, and it keeps its folder.
    QCOMPARE(r.Codigo, 2);
    QCOMPARE(entorno.Guardadas().last(), (TConexionSembrada {"Sucursal", 1, "", 0, "D:\\Datos\\"}));

    r = entorno.Correr({QStringLiteral("edit"), QStringLiteral("Demo"), QStringLiteral("--remote"),
                        QStringLiteral("--server=caja/3051")});
    QCOMPARE(r.Codigo, 2);
    // A local connection turned remote takes the given server in colon form and keeps its folder.
    QCOMPARE(entorno.Guardadas().last(), (TConexionSembrada {"Demo", 0, "caja:3051", 0, "C:\\Demo\\"}));
}

// Bad values exit 4: an unknown name, remote without a server, a blank folder. Bad combinations of
// options exit 64: --server on a local connection, or no change given at all.
void TstKornexaAdmin::editRefusals_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("error");
    QTest::newRow("not stored") << QStringList {"edit", "Nada", "--folder", "/x"} << 4
                                << "Error al seleccionar conexión. Nada no existe.";
    QTest::newRow("remote without a server") << QStringList {"edit", "Demo", "--remote"} << 4
                                             << "El nombre del servidor no es válido.";
    QTest::newRow("blank folder") << QStringList {"edit", "Demo", "--folder", " "} << 4
                                  << "El directorio de datos de la conexión no es válido.";
    QTest::newRow("server for a local one") << QStringList {"edit", "Demo", "--server", "srv"} << 64
                                            << "kornexa-admin: --server es sólo para una conexión remota";
    QTest::newRow("nothing to change") << QStringList {"edit", "Demo"} << 64 << "kornexa-admin: nada que cambiar";
}

// The bytes are compared, so a refused edit must also not reorder the file.
void TstKornexaAdmin::editRefusals()
{
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    QFETCH(QString, error);
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo, kMatriz});
    const QByteArray antes = entorno.Bytes();
    const TSalidaAdmin r = entorno.Correr(argumentos);
    QCOMPARE(r.LineasError().value(0), error);
    QCOMPARE(r.Codigo, codigo);
    // A refused edit neither moves nor loses the connection.
    QCOMPARE(entorno.Bytes(), antes);
}

// "s" and "Sí" delete, with exit 3. "n" and a bare Enter keep the connection, with exit 0.
void TstKornexaAdmin::deleteAsksOnATerminal_data()
{
    QTest::addColumn<QByteArray>("respuesta");
    QTest::addColumn<int>("codigo");
    QTest::newRow("yes") << QByteArray("s\n") << 3;
    QTest::newRow("accented yes") << QByteArray("Sí\n") << 3;
    QTest::newRow("no") << QByteArray("n\n") << 0;
    QTest::newRow("just Enter: no is the default") << QByteArray("\n") << 0;
}

// The slave end of a pseudo-terminal is the child's stdin, so the program sees a terminal and asks
// before deleting. The name is typed in lower case, yet the prompt shows the stored "Matriz".
void TstKornexaAdmin::deleteAsksOnATerminal()
{
    QFETCH(QByteArray, respuesta);
    QFETCH(int, codigo);
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo, kMatriz});
    const QByteArray antes = entorno.Bytes();

    int maestro = -1;
    int esclavo = -1;
    QCOMPARE(::openpty(&maestro, &esclavo, nullptr, nullptr, nullptr), 0);
    auto proceso = entorno.Iniciar({QStringLiteral("delete"), QStringLiteral("matriz")}, [esclavo](QProcess &p) {
        p.setChildProcessModifier([esclavo] { ::dup2(esclavo, STDIN_FILENO); });
    });
    QVERIFY(proceso->waitForStarted());
    ::close(esclavo);
    // The question comes first; the answer is typed after it.
    QByteArray pregunta;
    // Standard error is gathered for up to 10 seconds until the whole prompt is there.
    QTRY_VERIFY_WITH_TIMEOUT((pregunta += proceso->readAllStandardError())
                                 .contains("¿Desea eliminar permanentemente la conexión Matriz? [s/N] "),
                             10000);
    QCOMPARE(::write(maestro, respuesta.constData(), size_t(respuesta.size())), respuesta.size());
    const TSalidaAdmin r = TEntornoAdmin::Terminar(*proceso);
    ::close(maestro);
    QCOMPARE(r.Codigo, codigo);
    // A delete removes only Matriz. A refusal leaves the file byte for byte.
    if (codigo == 3)
        QCOMPARE(entorno.Guardadas(), QList<TConexionSembrada> {kDemo});
    else
        QCOMPARE(entorno.Bytes(), antes);
}

// With no terminal on stdin, piped "s\n" is not taken as an answer. Without --yes the program
// exits 64 and changes nothing.
void TstKornexaAdmin::deleteWithoutTerminalNeedsYes()
{
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo, kMatriz});
    const QByteArray antes = entorno.Bytes();
    TSalidaAdmin r = entorno.Correr({QStringLiteral("delete"), QStringLiteral("Demo")}, "s\n");
    QCOMPARE(r.Codigo, 64);
    QCOMPARE(entorno.Bytes(), antes);

    // --yes does not hide an unknown name: exit 4, the file unchanged.
    r = entorno.Correr({QStringLiteral("delete"), QStringLiteral("Nada"), QStringLiteral("--yes")});
    QCOMPARE(r.Codigo, 4);
    QCOMPARE(r.Error, QStringLiteral("Error al seleccionar conexión. Nada no existe.\n"));
    QCOMPARE(entorno.Bytes(), antes);

    // --yes with the name in another case deletes Demo and exits 3.
    r = entorno.Correr({QStringLiteral("delete"), QStringLiteral("demo"), QStringLiteral("--yes")});
    QCOMPARE(r.Codigo, 3);
    QCOMPARE(entorno.Guardadas(), QList<TConexionSembrada> {kMatriz});
}

// Raro has protocol 2 and a folder with quotes and a backslash, so the JSON escaping is exercised.
// Exporting to a file prints nothing. The file holds the same text as an export to standard
// output.
void TstKornexaAdmin::exportThenImportRestoresTheList()
{
    TEntornoAdmin origen;
    origen.Sembrar({kMatriz, kDemo, kSucursal,
                    {QStringLiteral("Raro"), 0, QStringLiteral("s"), 2, QStringLiteral("\"comillas\" y \\barra")}});
    const QString archivo = origen.Ruta(QStringLiteral("conexiones.json"));
    TSalidaAdmin r = origen.Correr({QStringLiteral("export"), archivo});
    QCOMPARE(r.Codigo, 0);
    QCOMPARE(r.Salida, QString());
    QCOMPARE(QString::fromUtf8(origen.Bytes(archivo)), origen.Correr({QStringLiteral("export")}).Salida);
    const QList<TConexionSembrada> antes = origen.Guardadas();

    TEntornoAdmin destino;
    destino.Sembrar({{QStringLiteral("Previa"), 1, QString(), 0, QStringLiteral("/p/")}});
    // Imported entries go after the existing "Previa", four of them registered and none replaced.
    r = destino.Correr({QStringLiteral("import"), archivo});
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Codigo, 0);
    QCOMPARE(r.Salida, QStringLiteral("Conexiones importadas: 4 registradas, 0 reemplazadas.\n"));
    QList<TConexionSembrada> esperadas {{QStringLiteral("Previa"), 1, QString(), 0, QStringLiteral("/p/")}};
    esperadas += antes;
    // Index 0 is Previa, so 1 is Matriz and 4 is Raro.
    esperadas[1].Servidor = QStringLiteral("srv01:3050");   // exported as the dialog shows it
    // A folder stored without its separator by another program gets it, as add would give it.
    esperadas[4].Carpeta += u'\\';
    QCOMPARE(destino.Guardadas(), esperadas);
}

void TstKornexaAdmin::importIsAllOrNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("error");
    // A valid first entry, so every row shows that one bad entry keeps even good ones out.
    const QByteArray buena = R"({"name": "Nueva", "access": "Local", "folder": "/n/"})";
    // Entries are counted from 1 in messages, and each message starts with the input file's path,
    // written here as ENTRADA.
    QTest::newRow("one entry without a folder")
        << "[" + buena + R"(, {"name": "Mala", "access": "Local"}])"
        << QStringList {"ENTRADA: entrada 2: falta o no es válido: folder", "No se importó ninguna conexión."};
    QTest::newRow("remote without a server")
        << "[" + buena + R"(, {"name": "Mala", "access": "Remota", "folder": "/m"}])"
        << QStringList {"El nombre del servidor no es válido.", "No es posible registrar la conexión \"Mala\".",
                        "No se importó ninguna conexión."};
    // Names repeated within the file are matched ignoring case, as stored names are.
    QTest::newRow("the same name twice in the file")
        << "[" + buena + R"(, {"name": "NUEVA", "access": "Local", "folder": "/o"}])"
        << QStringList {"El nombre de la conexión no es válido.",
                        "ENTRADA: entrada 2: el nombre \"NUEVA\" repite el de la entrada 1 (\"Nueva\").",
                        "No es posible registrar la conexión \"NUEVA\".", "No se importó ninguna conexión."};
    QTest::newRow("a stored name without --replace")
        << "[" + buena + R"(, {"name": "demo", "access": "Local", "folder": "/o"}])"
        << QStringList {"La conexión \"demo\" ya se encuentra registrada.", "No se importó ninguna conexión."};
    // access must be a known value; "local" in lower case is accepted in
    // importReplaceAndStandardInput.
    QTest::newRow("unknown access") << "[" + buena + R"(, {"name": "X", "access": "Lejana", "folder": "/o"}])"
                                    << QStringList {"ENTRADA: entrada 2: falta o no es válido: access",
                                                    "No se importó ninguna conexión."};
    QTest::newRow("not a list") << buena
                                << QStringList {"ENTRADA: no es una lista JSON de conexiones",
                                                "No se importó ninguna conexión."};
}

// Every row ends with exit 4, the same final line, and settings bytes unchanged.
void TstKornexaAdmin::importIsAllOrNothing()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, error);
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo});
    const QString archivo = entorno.Ruta(QStringLiteral("entrada.json"));
    QFile file(archivo);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    const QByteArray antes = entorno.Bytes();

    const TSalidaAdmin r = entorno.Correr({QStringLiteral("import"), archivo});
    QStringList esperado = error;
    esperado.replaceInStrings(QStringLiteral("ENTRADA"), archivo);
    QCOMPARE(r.LineasError(), esperado);
    QCOMPARE(r.Codigo, 4);
    QCOMPARE(entorno.Bytes(), antes);
}

// "-" reads the list from standard input. With --replace, "DEMO" replaces Demo: the entry takes
// the name as written in the input and moves after Matriz. "database" in the input is ignored, and
// protocol SPX is stored as 2.
void TstKornexaAdmin::importReplaceAndStandardInput()
{
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo, kMatriz});
    const QByteArray json = R"([{"name": "DEMO", "access": "Remota", "server": "s1", "protocol": "SPX",
                                 "folder": "/r/", "database": "ignored"},
                                {"name": "Otra", "access": "local", "folder": "/o/"}])";
    const TSalidaAdmin r = entorno.Correr({QStringLiteral("import"), QStringLiteral("-"), QStringLiteral("--replace")},
                                          json);
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Codigo, 0);
    QCOMPARE(r.Salida, QStringLiteral("Conexiones importadas: 1 registradas, 1 reemplazadas.\n"));
    QCOMPARE(entorno.Guardadas(), (QList<TConexionSembrada> {kMatriz,
                                                             {"DEMO", 0, "s1", 2, "/r/"},
                                                             {"Otra", 1, "", 0, "/o/"}}));
}

// What add stores, import stores: the folder's trailing separator, the server's "srv:port" form.
void TstKornexaAdmin::importAmendsAsAddDoes()
{
    // Without --replace and with no stored connections, all three are registered with the same
    // amendments add makes.
    TEntornoAdmin entorno;
    const QByteArray json = R"([{"name": "J", "access": "Local", "folder": "/j"},
                                {"name": "W", "access": "Local", "folder": "C:\\Datos"},
                                {"name": "S", "access": "Remota", "server": "srv/3050", "folder": "/s"}])";
    const TSalidaAdmin r = entorno.Correr({QStringLiteral("import"), QStringLiteral("-")}, json);
    QCOMPARE(r.Codigo, 0);
    QCOMPARE(entorno.Guardadas(), (QList<TConexionSembrada> {{"J", 1, "", 0, "/j/"},
                                                             {"W", 1, "", 0, "C:\\Datos\\"},
                                                             {"S", 0, "srv:3050", 0, "/s/"}}));
}

// A damaged settings file is not passed over in silence, whatever the command.
void TstKornexaAdmin::damagedFileIsSaid()
{
    // After two seedings, a copy the message calls base.~001~ exists beside the file; the
    // connections are taken from it once the file is spoiled.
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo});
    entorno.Sembrar({kDemo, kMatriz});
    // The file is removed first, so the new one holds only the six bytes written.
    QVERIFY(QFile::remove(entorno.Archivo()));
    QFile danado(entorno.Archivo());
    QVERIFY(danado.open(QIODevice::WriteOnly) && danado.write("basura") == 6);
    danado.close();
    // A damaged file is not a failure: list still exits 0 with the two connections, and explains
    // itself on standard error.
    const TSalidaAdmin r = entorno.Correr({QStringLiteral("list"), QStringLiteral("--json")});
    QCOMPARE(r.Codigo, 0);
    QCOMPARE(JsonDe(r.Salida).size(), 2);
    const QString archivo = entorno.Archivo();
    // Drops the last four characters of the path, the extension with its dot. For
    // /t/Conexiones.xml, for example, this gives /t/Conexiones, from which both copy names are
    // built.
    const QString base = archivo.chopped(4);
    QCOMPARE(r.LineasError(),
             QStringList {QStringLiteral("El archivo de configuración ") + archivo
                          + QStringLiteral(" no se pudo leer bien (Invalid Document: Unexpected text in file prolog at "
                                           "position 0). Las conexiones se recuperaron de ")
                          + base + QStringLiteral(".~001~. El archivo dañado se guardó como ") + base
                          + QStringLiteral(".~bad~.")});
    // The damaged bytes are kept unchanged under the .~bad~ name.
    QCOMPARE(entorno.Bytes(base + QStringLiteral(".~bad~")), QByteArray("basura"));
    // Once repaired, nothing more is said.
    QCOMPARE(entorno.Correr({QStringLiteral("list")}).Error, QString());
}

// Each row must exit 64 and print nothing on standard output. The second error line is the
// command's own usage, or the general one when no command is known. Short options are unknown.
// --timeout takes a whole number of seconds, and a switch such as --json takes no value.
void TstKornexaAdmin::usage_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QStringList>("error");
    const QString usoAdd = "Uso: kornexa-admin add NOMBRE (--local | --remote --server SERVIDOR[:PUERTO]) --folder CARPETA";
    const QString general = "Uso: kornexa-admin ORDEN [OPCIONES]; kornexa-admin --help lista las órdenes";
    QTest::newRow("no command") << QStringList {} << QStringList {"kornexa-admin: falta la orden", general};
    QTest::newRow("unknown command") << QStringList {"borrar"}
                                     << QStringList {"kornexa-admin: orden desconocida: borrar", general};
    QTest::newRow("unknown global option") << QStringList {"--verbose"}
                                           << QStringList {"kornexa-admin: opción desconocida: --verbose", general};
    QTest::newRow("unknown option") << QStringList {"add", "X", "--local", "--folder", "/x", "--fast"}
                                    << QStringList {"kornexa-admin: opción desconocida: --fast", usoAdd};
    QTest::newRow("short option") << QStringList {"add", "X", "-l"}
                                  << QStringList {"kornexa-admin: opción desconocida: -l", usoAdd};
    QTest::newRow("missing name") << QStringList {"add", "--local", "--folder", "/x"}
                                  << QStringList {"kornexa-admin: falta el nombre de la conexión", usoAdd};
    QTest::newRow("missing value") << QStringList {"add", "X", "--local", "--folder"}
                                   << QStringList {"kornexa-admin: falta el valor de --folder", usoAdd};
    QTest::newRow("missing folder") << QStringList {"add", "X", "--local"}
                                    << QStringList {"kornexa-admin: falta --folder", usoAdd};
    QTest::newRow("missing access") << QStringList {"add", "X", "--folder", "/x"}
                                    << QStringList {"kornexa-admin: falta --local o --remote", usoAdd};
    QTest::newRow("both accesses") << QStringList {"add", "X", "--local", "--remote", "--folder", "/x"}
                                   << QStringList {"kornexa-admin: --local y --remote se excluyen", usoAdd};
    QTest::newRow("remote without server") << QStringList {"add", "X", "--remote", "--folder", "/x"}
                                           << QStringList {"kornexa-admin: falta --server", usoAdd};
    QTest::newRow("repeated option") << QStringList {"add", "X", "--local", "--folder", "/x", "--folder", "/y"}
                                     << QStringList {"kornexa-admin: opción repetida: --folder", usoAdd};
    QTest::newRow("extra argument") << QStringList {"list", "todo"}
                                    << QStringList {"kornexa-admin: argumento de más: todo",
                                                    "Uso: kornexa-admin list [--json]"};
    QTest::newRow("time limit not a number") << QStringList {"list", "--timeout", "pronto"}
                                             << QStringList {"kornexa-admin: --timeout espera un número de segundos: pronto",
                                                             "Uso: kornexa-admin list [--json]"};
    QTest::newRow("negative time limit") << QStringList {"add", "X", "--local", "--folder", "/x", "--timeout=-1"}
                                         << QStringList {"kornexa-admin: --timeout espera un número de segundos: -1", usoAdd};
    QTest::newRow("password twice") << QStringList {"test", "X", "--password", "a", "--password-file", "/f"}
                                    << QStringList {"kornexa-admin: --password y --password-file se excluyen",
                                                    "Uso: kornexa-admin test NOMBRE [--database ARCHIVO] [--user USUARIO] [--password-file ARCHIVO]"};
    QTest::newRow("value for a switch") << QStringList {"list", "--json=1"}
                                        << QStringList {"kornexa-admin: --json no lleva valor",
                                                        "Uso: kornexa-admin list [--json]"};
}

// A usage error leaves the settings file's bytes unchanged.
void TstKornexaAdmin::usage()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QStringList, error);
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo});
    const QByteArray antes = entorno.Bytes();
    const TSalidaAdmin r = entorno.Correr(argumentos);
    QCOMPARE(r.LineasError(), error);
    QCOMPARE(r.Salida, QString());
    QCOMPARE(r.Codigo, 64);
    QCOMPARE(entorno.Bytes(), antes);
}

// The general help lists each command on a line starting with two spaces, its name, and a space or
// a newline.
void TstKornexaAdmin::helpForEveryCommand()
{
    TEntornoAdmin entorno;
    TSalidaAdmin r = entorno.Correr({QStringLiteral("--help")});
    QCOMPARE(r.Codigo, 0);
    QVERIFY(r.Salida.startsWith(QStringLiteral("Uso: kornexa-admin ORDEN [OPCIONES]\n")));
    for (const char *orden : {"list", "show", "add", "edit", "delete", "export", "import", "test"}) {
        const QString nombre = QLatin1String(orden);
        QVERIFY2(r.Salida.contains(QStringLiteral("\n  ") + nombre + QLatin1Char(' '))
                     || r.Salida.contains(QStringLiteral("\n  ") + nombre + QLatin1Char('\n')),
                 orden);
        // A command's help, also where its arguments are missing or wrong.
        const TSalidaAdmin ayuda = entorno.Correr({nombre, QStringLiteral("--help")});
        // "--help" after a command wins over its missing arguments: exit 0, that command's usage
        // on standard output, nothing on standard error.
        QCOMPARE(ayuda.Codigo, 0);
        QVERIFY2(ayuda.Salida.startsWith(QStringLiteral("Uso: kornexa-admin ") + nombre), orden);
        QCOMPARE(ayuda.Error, QString());
    }
    r = entorno.Correr({QStringLiteral("--version")});
    QCOMPARE(r.Codigo, 0);
    // The version text is the build's KORNEXA_VERSION macro.
    QCOMPARE(r.Salida, QStringLiteral("kornexa-admin " KORNEXA_VERSION "\n"));
}

// Each row gives the action the first error line names.
void TstKornexaAdmin::unwritableFileIsSaidAndChangesNothing_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("accion");
    QTest::newRow("add") << QStringList {"add", "Nueva", "--local", "--folder", "/n"} << "guardar la conexión \"Nueva\"";
    QTest::newRow("edit") << QStringList {"edit", "Demo", "--folder", "/n"} << "guardar la conexión \"Demo\"";
    QTest::newRow("delete") << QStringList {"delete", "Demo", "--yes"} << "eliminar la conexión \"Demo\"";
}

// All write bits are taken off the file. Each change fails with exit 74 and two lines (what could
// not be done, then the file's path), and leaves the file as it was.
void TstKornexaAdmin::unwritableFileIsSaidAndChangesNothing()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QString, accion);
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo, kMatriz});
    const QByteArray antes = entorno.Bytes();
    QVERIFY(QFile::setPermissions(entorno.Archivo(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const TSalidaAdmin r = entorno.Correr(argumentos);
    QCOMPARE(r.LineasError(),
             (QStringList {"No es posible " + accion
                               + ". No se pudo escribir el archivo de configuración; los cambios no se guardaron.",
                           entorno.Archivo() + ": El archivo es de sólo lectura."}));
    QCOMPARE(r.Codigo, 74);
    QCOMPARE(entorno.Bytes(), antes);
}

void TstKornexaAdmin::lockFailureChangesNothing()
{
    TEntornoAdmin entorno;
    entorno.Sembrar({kDemo});
    const QByteArray antes = entorno.Bytes();
    // A folder where the lock file belongs: no one can open it as the lock, not even root.
    const QString archivoDeBloqueo = TvlrAppXMLFileStorage::LockFileName(
        TvlrAppXMLFileStorage::FullFileNameOf(TvlrConexiones::ArchivoDeConexiones()));
    // With the file gone, a folder can be made at the same path.
    QFile::remove(archivoDeBloqueo);   // left by the seeding
    QVERIFY(QDir().mkpath(archivoDeBloqueo));
    // Both runs go through the lock, so list fails as well as add: exit 74, nothing listed, the
    // settings bytes unchanged.
    const TSalidaAdmin add = entorno.Correr({"add", "Nueva", "--local", "--folder", "/n"});
    const TSalidaAdmin list = entorno.Correr({"list"});
    QCOMPARE(add.Codigo, 74);
    QVERIFY2(add.Error.contains(QStringLiteral("Failed to create mutex")), qPrintable(add.Error));
    QCOMPARE(list.Codigo, 74);
    QCOMPARE(list.Salida, QString());
    QCOMPARE(entorno.Bytes(), antes);
}

// Creates a QCoreApplication, with no GUI, and runs every slot of the test object.
QTEST_GUILESS_MAIN(TstKornexaAdmin)
#include "tst_kornexa_admin.moc"
