// The connection dialog and kornexa-admin on the same settings file at the same time: neither loses
// what the other saved, and both say a failed save in the same words.

#include "AdminTestSupport.h"
#include "AdminVlr.h"
#include "ApplicationVlr.h"
#include "ConexionesVlr.h"
#include "DBComboBoxVlr.h"
#include "DBEditVlr.h"
#include "DialogsSp.h"
#include "MttoConexionesFrm.h"
#include "XmlStorageVlr.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QTest>

// Each test runs kornexa-admin in child processes against the same settings file that the dialog
// uses in this process, then checks what the file holds.
class TstAdminDialogo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialogAndAdminKeepEachOthersChanges();
    void adminWaitsForTheDialogsSave();
    void adminsAndDialogAtOnce();

private:
    // No arguments opens the dialog on a new connection; a connection name opens it on that
    // connection.
    std::unique_ptr<TMttoConexionesForm> Dialogo(const QStringList &aArgumentos = {})
    {
        return std::make_unique<TMttoConexionesForm>(aArgumentos);
    }
    // The name is typed only when adding; then the accept action runs, which saves or shows
    // message boxes.
    void Aceptar(TMttoConexionesForm &aDialogo, const QString &aNombre, const QString &aCarpeta)
    {
        if (aDialogo.EsAlta())
            aDialogo.edtNombre->setText(aNombre);
        aDialogo.edtDirDatos->setText(aCarpeta);
        aDialogo.actnAceptarExecute();
    }

    std::unique_ptr<TEntornoAdmin> FEntorno;
    QList<int> FCodigos;
    QStringList FErrores;
};

// Each test starts with fresh settings holding one local connection, Base. The callbacks record
// ending codes and error messages into the lists the tests check.
void TstAdminDialogo::init()
{
    FEntorno = std::make_unique<TEntornoAdmin>();
    FCodigos.clear();
    FErrores.clear();
    SetTerminador([this](int aCodigo) { FCodigos << aCodigo; });
    SetExceptionBox([this](const QString &aMensaje) { FErrores << aMensaje; });
    FEntorno->Sembrar({{QStringLiteral("Base"), 1, QString(), 0, QStringLiteral("/b/")}});
}

void TstAdminDialogo::cleanup()
{
    // Clears both callbacks before the folder goes, so nothing later writes into this object's
    // lists.
    SetTerminador({});
    SetExceptionBox({});
    FEntorno.reset();
}

void TstAdminDialogo::dialogAndAdminKeepEachOthersChanges()
{
    // The dialog read the list before kornexa-admin registered; its save keeps that registration.
    auto alta = Dialogo();
    // An admin add is expected to exit with 1 and an edit with 2; the dialog's accept records the
    // same codes.
    TSalidaAdmin r = FEntorno->Correr({"add", "Admin", "--local", "--folder", "/a"});
    QCOMPARE(r.Codigo, 1);
    Aceptar(*alta, QStringLiteral("Dialogo"), QStringLiteral("/d"));
    QCOMPARE(FCodigos, QList<int> {1});
    QCOMPARE(FEntorno->Nombres(), (QStringList {"Base", "Admin", "Dialogo"}));

    // kornexa-admin edits what the dialog, still open on the old list, then edits too.
    auto edicion = Dialogo({QStringLiteral("Base")});
    r = FEntorno->Correr({"edit", "Dialogo", "--folder", "/d2"});
    QCOMPARE(r.Codigo, 2);
    Aceptar(*edicion, QString(), QStringLiteral("/b2"));
    QCOMPARE(FCodigos, (QList<int> {1, 2}));
    // Folders come back with a trailing slash, and Base moves to the end of the list after its
    // edit.
    QCOMPARE(FEntorno->Guardadas(), (QList<TConexionSembrada> {{"Admin", 1, "", 0, "/a/"},
                                                              {"Dialogo", 1, "", 0, "/d2/"},
                                                              {"Base", 1, "", 0, "/b2/"}}));

    // A name kornexa-admin took meanwhile is refused by the dialog, not overwritten.
    auto otra = Dialogo();
    r = FEntorno->Correr({"add", "Tomada", "--remote", "--server", "s", "--folder", "/t"});
    QCOMPARE(r.Codigo, 1);
    QStringList cajas;
    QTimer contestador;
    // Polls every 10 ms for a modal message box, records its text and closes it, so the accept,
    // which shows boxes, does not wait for a user.
    connect(&contestador, &QTimer::timeout, this, [&cajas] {
        if (auto *caja = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
            cajas << caja->Message->text();
            caja->close();
        }
    });
    contestador.start(10);
    Aceptar(*otra, QStringLiteral("Tomada"), QStringLiteral("/x"));
    contestador.stop();
    QCOMPARE(cajas, (QStringList {"El nombre de la conexión no es válido.",
                                  "No es posible registrar la conexión \"Tomada\"."}));
    // No new code: the refused dialog did not finish, and the admin's remote Tomada is left as the
    // admin saved it.
    QCOMPARE(FCodigos, (QList<int> {1, 2}));
    QCOMPARE(FEntorno->Guardadas().last(), (TConexionSembrada {"Tomada", 0, "s", 0, "/t/"}));
    QVERIFY(FErrores.isEmpty());
}

void TstAdminDialogo::adminWaitsForTheDialogsSave()
{
    auto edicion = Dialogo({QStringLiteral("Base")});
    std::unique_ptr<QProcess> admin;
    {
        // Held as a save holds it: kornexa-admin's change waits for it, then starts from the
        // dialog's saved list.
        const TvlrStorageLock bloqueo(TvlrConexiones::ArchivoDeConexiones());
        admin = FEntorno->Iniciar({"add", "Admin", "--local", "--folder", "/a"});
        QVERIFY(admin->waitForStarted());
        QVERIFY(!admin->waitForFinished(500));
        Aceptar(*edicion, QString(), QStringLiteral("/nueva"));
        QCOMPARE(FCodigos, QList<int> {2});
        QVERIFY(admin->state() == QProcess::Running);
    }
    // The lock is released at the end of the block above; only then can the admin finish, and its
    // list starts from the dialog's.
    const TSalidaAdmin r = TEntornoAdmin::Terminar(*admin);
    QCOMPARE(r.Error, QString());
    QCOMPARE(r.Codigo, 1);
    QCOMPARE(FEntorno->Guardadas(),
             (QList<TConexionSembrada> {{"Base", 1, "", 0, "/nueva/"}, {"Admin", 1, "", 0, "/a/"}}));
}

void TstAdminDialogo::adminsAndDialogAtOnce()
{
    QList<std::shared_ptr<QProcess>> procesos;
    QStringList esperados {QStringLiteral("Base")};
    // Four admin processes start without waiting, then three dialog adds run while those may still
    // be writing.
    for (int i = 0; i < 4; ++i) {
        const QString nombre = QStringLiteral("Admin%1").arg(i);
        procesos << FEntorno->Iniciar({QStringLiteral("add"), nombre, QStringLiteral("--local"),
                                       QStringLiteral("--folder"), QStringLiteral("/a")});
        esperados << nombre;
    }
    for (int i = 0; i < 3; ++i) {
        auto alta = Dialogo();
        Aceptar(*alta, QStringLiteral("Dialogo%1").arg(i), QStringLiteral("/d"));
        esperados << QStringLiteral("Dialogo%1").arg(i);
    }
    for (const auto &proceso : std::as_const(procesos))
        QCOMPARE(TEntornoAdmin::Terminar(*proceso).Codigo, 1);
    QCOMPARE(FCodigos, (QList<int> {1, 1, 1}));
    QStringList guardados = FEntorno->Nombres();
    // Sorted because the order of the saved names depends on timing.
    guardados.sort();
    esperados.sort();
    QCOMPARE(guardados, esperados);
}

// Builds the test's main with an application object, which the dialogs and message boxes need.
QTEST_MAIN(TstAdminDialogo)
#include "tst_admin_dialogo.moc"
