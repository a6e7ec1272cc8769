/*
 * Drives the connection maintenance dialog TMttoConexionesForm through its modes, its exits and
 * its help, with every outside effect replaced by a recording double. init gives each test its own
 * temporary settings folders through environment variables, captures exit codes in FCodigos and
 * exception boxes in FExcepciones, and installs a fake process launcher, fake top-level windows, a
 * fake network whose top-level enumeration waits on a TPuerta gate, and a fixed computer name;
 * cleanup opens the gate, waits until no server-walk thread is left and removes every service.
 * Tests seed stored connections with Sembrar, open the dialog with Crear, act on it, then read
 * back the stored list, the raw settings file or the launcher's calls. TBoxAnswerer answers the
 * kit's modal message boxes from a timer while a call such as actnAceptarExecute blocks inside
 * them.
 */
#include "ActionListVlr.h"
#include "ApplicationVlr.h"
#include "AyudaContexto.h"
#include "ButtonVlr.h"
#include "ComputerName.h"
#include "ConexionesVlr.h"
#include "DBComboBoxVlr.h"
#include "DBEditVlr.h"
#include "DialogsSp.h"
#include "EscalamientoFuncsVlr.h"
#include "FakeNetResourceProvider.h"
#include "MttoConexionesFrm.h"
#include "NamedLock.h"
#include "NetResourceProvider.h"
#include "ProcessLauncher.h"
#include "TopLevelWindows.h"
#include "UNetResources.h"
#include "XmlRegistryVlr.h"
#include "XmlStorageVlr.h"

#include <QAction>
#include <QFileInfo>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>

#include <sys/stat.h>

#include "../support/FileSizeLimit.h"
#include "../support/StoredConnections.h"

#include <condition_variable>
#include <mutex>

namespace {

// Holds the server walk at the top of the network until the test lets it go.
struct TPuerta
{
    // The flag changes under the lock, so a waiting walk cannot miss the change between its check
    // and its wait; the notification is sent after the lock is released.
    void Abrir(bool aAbierta = true)
    {
        {
            const std::lock_guard lock(Lock);
            Abierta = aAbierta;
        }
        Cambio.notify_all();
    }
    // The arrival is counted before waiting, so Llegaron reports a walk that reached the top even
    // while it is held; the predicate wait returns at once when the gate is open and ignores
    // spurious wakeups.
    void Esperar()
    {
        std::unique_lock lock(Lock);
        ++Llegadas;
        Cambio.wait(lock, [this] { return Abierta; });
    }
    // Walks that reached the top of the network.
    int Llegaron()
    {
        // Read under the lock, since walk threads write the count from their own threads.
        const std::lock_guard lock(Lock);
        return Llegadas;
    }

    std::mutex Lock;
    std::condition_variable Cambio;
    // Open by default, so walks pass straight through unless a test closes the gate with
    // Abrir(false).
    bool Abierta = true;
    // Number of top-level enumerations that reached the gate, counted whether or not they were
    // held.
    int Llegadas = 0;
};

// Network provider whose enumeration of the top of the network, asked with no container, waits at
// the gate; enumerations inside OFICINA or ALMACEN go through at once, so each walk waits at most
// once.
class TRedConPuerta : public TvlrFakeNetResourceProvider
{
public:
    // The gate is shared, so the test keeps its own pointer to open it after the provider itself
    // has been handed to SetNetResourceProvider.
    explicit TRedConPuerta(std::shared_ptr<TPuerta> aPuerta) : FPuerta(std::move(aPuerta)) {}

    quint32 OpenEnum(quint32 aScope, quint32 aType, quint32 aUsage, const TNetResourceRecord *aContainer,
                     TNetEnumHandle &aHandle) override
    {
        if (!aContainer)
            FPuerta->Esperar();
        return TvlrFakeNetResourceProvider::OpenEnum(aScope, aType, aUsage, aContainer, aHandle);
    }

private:
    std::shared_ptr<TPuerta> FPuerta;
};

// Item texts of the combo box in their list order, used to compare the server list the walk filled
// in.
QStringList Elementos(const QComboBox *aCombo)
{
    QStringList elementos;
    for (int i = 0; i < aCombo->count(); ++i)
        elementos << aCombo->itemText(i);
    return elementos;
}

using TStoredConexion = TConexionGuardada;

// Answers every kit message box that opens while it lives, recording its text. It waits until the
// box is the active window, since keys and mnemonics only reach that one.
class TBoxAnswerer : public QObject
{
public:
    using TAnswer = std::function<void(TMessageForm *)>;

    // A 5 ms timer polls for the active modal widget; the call under test blocks inside the box's
    // own event loop, and the timer still fires there. Boxes that are not yet the active window,
    // or were already answered, are skipped, so each box is recorded and answered exactly once.
    explicit TBoxAnswerer(TAnswer aAnswer = PressEnter)
        : FAnswer(std::move(aAnswer))
    {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow() || FDone.contains(box))
                return;
            FDone.insert(box);
            Texts << box->Message->text();
            FAnswer(box);
        });
        FTimer.start(5);
    }

    // Enter goes to the focused widget, or to the box itself when nothing has focus yet, and so
    // takes the box's default button.
    static void PressEnter(TMessageForm *aBox) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : aBox, Qt::Key_Return); }
    // Alt+S uses the box's mnemonic; the delete tests use it to choose the affirmative answer
    // instead of the default.
    static void PressAltS(TMessageForm *aBox) { QTest::keyClick(aBox, Qt::Key_S, Qt::AltModifier); }

    // Texts of the answered boxes in the order they appeared.
    QStringList Texts;

private:
    TAnswer FAnswer;
    QTimer FTimer;
    // Boxes already answered, so a box still closing after its answer is not answered a second
    // time.
    QSet<QObject *> FDone;
};

} // namespace

class TstMttoConexiones : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newModeStartsWithDefaults();
    void tabFollowsTheDesignedOrder_data();
    void tabFollowsTheDesignedOrder();
    void commandLineChoosesMode_data();
    void commandLineChoosesMode();
    void newModeRefusesRegisteredNameInAnyCase_data();
    void newModeRefusesRegisteredNameInAnyCase();
    void newModeRegistersAndExitsOne();
    void acceptFollowsTheEnablingRules();
    void idleUpdateRunsWithoutBeingCalled();
    void dataFolderGetsItsSeparator_data();
    void dataFolderGetsItsSeparator();
    void serverSlashIsSavedAsColon();
    void invalidDataShowsWarningThenError_data();
    void invalidDataShowsWarningThenError();
    void openModeReplacesAndMovesToEnd();
    void openModeShowsStoredRemoteConnection_data();
    void openModeShowsStoredRemoteConnection();
    void deleteAsksWithNoAsDefault();
    void cancelAndCloseWriteNothing_data();
    void cancelAndCloseWriteNothing();
    void closingEndsTheLoopWithZeroAfterHardening_data();
    void closingEndsTheLoopWithZeroAfterHardening();
    void unknownNameShowsErrorThenDegradedDialog();
    void ownComputerNameRemovedOnce();
    void hardeningRunsOnlyForSwitchOfReleaseYear_data();
    void hardeningRunsOnlyForSwitchOfReleaseYear();
    void hardeningReadsTheSwitchAsTheFileIsAtClose_data();
    void hardeningReadsTheSwitchAsTheFileIsAtClose();
    void hardeningWithoutTheWindowsToolSetsTheRights_data();
    void hardeningWithoutTheWindowsToolSetsTheRights();
    void unwritableSettingsKeepTheDialogOpen();
    void failedSaveIsSaidForEveryAction_data();
    void failedSaveIsSaidForEveryAction();
    void saveStartsFromWhatOthersStored();
    void failedSaveLeavesFileAndHistory();
    void acceptAfterFailedSaveStoresOnlyWhatWasAccepted_data();
    void acceptAfterFailedSaveStoresOnlyWhatWasAccepted();
    void acceptAfterFailedLoadKeepsStoredConnections();
    void newModeAfterFailedLoadNeverReplaces();
    void f1StartsViewerOnControlContext_data();
    void f1StartsViewerOnControlContext();
    void f1OnControlWithoutContextUsesTheForms();
    void helpButtonClickAsksForTheControlUnderIt_data();
    void helpButtonClickAsksForTheControlUnderIt();
    void helpModeEndsAfterOneClick();
    void onlyContextRequestsStartTheViewer_data();
    void onlyContextRequestsStartTheViewer();
    void withoutTheWindowsViewerTheLinuxOneOpensTheTopic();
    void everyHelpContextHasATopic();
    void ruleTopicsAreReachableFromTheirControls_data();
    void ruleTopicsAreReachableFromTheirControls();
    void enterMovesAndAcceptButtonAccepts();
    void enterLeavesServerBoxHoldingAListedName();
    void serversArriveAfterShowKeepingInput_data();
    void serversArriveAfterShowKeepingInput();
    void closingDuringTheWalkNeitherWaitsNorCrashes_data();
    void closingDuringTheWalkNeitherWaitsNorCrashes();

private:
    // Shows and activates the dialog, then runs UpdateActions once so the enabled state of the
    // actions matches the fields before the test acts, without waiting for the idle update.
    std::unique_ptr<TMttoConexionesForm> Crear(const QStringList &aArgs = {});
    // Stores the list through GuardarConexiones, the same storage the dialog itself reads and
    // writes.
    void Sembrar(const QList<TStoredConexion> &aConexiones);
    QList<TStoredConexion> Guardadas() const;
    // The shared settings file lies under the common folder that init points VELORA_COMMON_APPDATA
    // to.
    QString ArchivoComun() const { return FDir->filePath(QStringLiteral("common/Velora/ProgramData.xml")); }
    // Returns an empty array when the file cannot be opened, so a before-and-after comparison also
    // covers a file that stays absent.
    QByteArray BytesArchivo() const;
    // Writes one integer value through the XML registry, creating the key when it does not exist.
    void EscribirInteger(const QString &aClave, const QString &aValor, qint32 aNumero);

    // A fresh temporary directory for each test; cleanup resets it, which deletes the folder and
    // everything written in it.
    std::unique_ptr<QTemporaryDir> FDir;
    QList<int> FCodigos;
    QStringList FExcepciones;
    // Owned by the service it was installed into; valid until cleanup installs nullptr in its
    // place.
    TvlrFakeProcessLauncher *FLauncher = nullptr;
    TvlrFakeTopLevelWindows *FVentanas = nullptr;
    // Shared with the network provider; cleanup opens it so no walk thread stays held.
    std::shared_ptr<TPuerta> FPuerta;
};

void TstMttoConexiones::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // Both folders are set before any settings access, so every read and write of the test lands
    // in its own temporary directory.
    qputenv("VELORA_COMMON_APPDATA", FDir->filePath(QStringLiteral("common")).toLocal8Bit());
    qputenv("VELORA_LOCAL_APPDATA", FDir->filePath(QStringLiteral("local")).toLocal8Bit());
    FCodigos.clear();
    FExcepciones.clear();
    // The dialog's exit reports its code here instead of ending the process; the tests expect 1
    // after registering, 2 after replacing, 3 after deleting and 0 after cancelling.
    SetTerminador([this](int aCode) { FCodigos << aCode; });
    SetExceptionBox([this](const QString &aMessage) { FExcepciones << aMessage; });

    auto launcher = std::make_unique<TvlrFakeProcessLauncher>();
    FLauncher = launcher.get();
    SetProcessLauncher(std::move(launcher));
    auto ventanas = std::make_unique<TvlrFakeTopLevelWindows>();
    FVentanas = ventanas.get();
    SetTopLevelWindows(std::move(ventanas));

    // Two work groups, with MIEQUIPO listed in both, so the walk meets the own computer's name
    // twice.
    FPuerta = std::make_shared<TPuerta>();
    auto red = std::make_unique<TRedConPuerta>(FPuerta);
    red->AddContainer(QString(), QStringLiteral("OFICINA"));
    red->AddContainer(QString(), QStringLiteral("ALMACEN"));
    red->AddServer(QStringLiteral("OFICINA"), QStringLiteral("CAJA1"));
    red->AddServer(QStringLiteral("OFICINA"), QStringLiteral("MIEQUIPO"));
    red->AddServer(QStringLiteral("ALMACEN"), QStringLiteral("BODEGA"));
    red->AddServer(QStringLiteral("ALMACEN"), QStringLiteral("MIEQUIPO"));
    SetNetResourceProvider(std::move(red));
    // Differs in letter case from the network's MIEQUIPO, so matching the own name must ignore
    // case.
    SetComputerNameSource(std::make_unique<TvlrFixedComputerName>(QStringLiteral("MiEquipo")));
}

void TstMttoConexiones::cleanup()
{
    // No walk is left waiting on the network when the next test starts or the program ends.
    FPuerta->Abrir();
    // Waits up to 10 s for every walk thread released by the gate to end, before its services are
    // removed below.
    QTRY_COMPARE_WITH_TIMEOUT(TBusquedaServidores::HilosActivos(), 0, 10000);
    SetTerminador({});
    SetExceptionBox({});
    SetProcessLauncher(nullptr);
    SetTopLevelWindows(nullptr);
    SetNetResourceProvider(nullptr);
    SetComputerNameSource(nullptr);
    // Removed last, after every service that could still write into it has been released.
    FDir.reset();
}

std::unique_ptr<TMttoConexionesForm> TstMttoConexiones::Crear(const QStringList &aArgs)
{
    auto form = std::make_unique<TMttoConexionesForm>(aArgs);
    form->show();
    form->activateWindow();
    // Without this call the enabling rules would only run when the event loop goes idle.
    form->actnlstVlr->UpdateActions();
    return form;
}

void TstMttoConexiones::Sembrar(const QList<TStoredConexion> &aConexiones)
{
    GuardarConexiones(aConexiones);
}

QList<TStoredConexion> TstMttoConexiones::Guardadas() const
{
    return LeerConexionesGuardadas();
}

QByteArray TstMttoConexiones::BytesArchivo() const
{
    QFile file(ArchivoComun());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TstMttoConexiones::EscribirInteger(const QString &aClave, const QString &aValor, qint32 aNumero)
{
    TxmlRegistry registro;
    registro.OpenKey(aClave, true);
    registro.WriteInteger(aValor, aNumero);
    registro.CloseKey();
}

// Checks the new-mode defaults and the designed layout: a 415×123 form, buttons 75×22 in one
// column at x = 332, and fields 209×21 at x = 108 spaced 28 pixels apart.
void TstMttoConexiones::newModeStartsWithDefaults()
{
    auto form = Crear();
    QVERIFY(form->EsAlta());
    QCOMPARE(form->windowTitle(), QStringLiteral("Nueva conexión"));
    QCOMPARE(form->edtNombre->text(), QStringLiteral("Local"));
    QVERIFY(!form->edtNombre->NoEditable());
    QCOMPARE(form->cmbxTipoAcceso->currentText(), QStringLiteral("Local"));
    QCOMPARE(form->edtDirDatos->text(), QStringLiteral("C:\\Velora datos\\"));
    QVERIFY(!form->cmbxNombreServer->isEnabled());
    QVERIFY(!form->lblNombreServer->isEnabled());
    QCOMPARE(form->cmbxNombreServer->currentText(), QString());
    QVERIFY(form->btnEliminar->isHidden());
    QVERIFY(form->actnAceptar->isEnabled());
    QCOMPARE(form->size(), QSize(415, 123));
    QCOMPARE(form->btnAceptar->geometry(), QRect(332, 8, 75, 22));
    QCOMPARE(form->btnCancelar->geometry(), QRect(332, 36, 75, 22));
    QCOMPARE(form->btnEliminar->geometry(), QRect(332, 64, 75, 22));
    QCOMPARE(form->cmbxTipoAcceso->geometry(), QRect(108, 8, 209, 21));
    QCOMPARE(form->edtNombre->geometry(), QRect(108, 36, 209, 21));
    QCOMPARE(form->cmbxNombreServer->geometry(), QRect(108, 64, 209, 21));
    QCOMPARE(form->edtDirDatos->geometry(), QRect(108, 92, 209, 21));
    const QList<QLabel *> etiquetas{form->lblTipoAcceso, form->lblNombre, form->lblNombreServer, form->lblDirDatos};
    const QList<QWidget *> enfocan{form->cmbxTipoAcceso, form->edtNombre, form->cmbxNombreServer, form->edtDirDatos};
    const QStringList textos{QStringLiteral("&Tipo de conexión:"), QStringLiteral("&Nombre:"), QStringLiteral("&Servidor:"),
                             QStringLiteral("&Carpeta de datos:")};
    for (int i = 0; i < etiquetas.size(); ++i) {
        QCOMPARE(etiquetas.at(i)->text(), textos.at(i));
        // Labels at y = 12 + 28 × i, that is 12, 40, 68 and 96: each sits 4 pixels below the top
        // of its field (8, 36, 64, 92), and each label's buddy is that field, so its mnemonic
        // moves focus there.
        QCOMPARE(etiquetas.at(i)->pos(), QPoint(8, 12 + 28 * i));
        QCOMPARE(etiquetas.at(i)->buddy(), enfocan.at(i));
    }
    QCOMPARE(form->btnAceptar->text(), QStringLiteral("&Aceptar"));
    QCOMPARE(form->btnCancelar->text(), QStringLiteral("Cancelar"));
    QCOMPARE(form->btnEliminar->text(), QStringLiteral("&Eliminar..."));
    // The accept action carries the same help context, 1001, as the template's accept button.
    QCOMPARE(form->actnAceptar->property("HelpContext").toInt(), 1001);
}

void TstMttoConexiones::tabFollowsTheDesignedOrder_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QStringList>("orden");
    // The name is skipped while it cannot be changed, the server while it is disabled, the delete
    // button while it is hidden.
    QTest::newRow("new") << QStringList() << QStringList{QStringLiteral("cmbxTipoAcceso"), QStringLiteral("edtNombre"),
                                                         QStringLiteral("edtDirDatos"), QStringLiteral("btnAceptar"),
                                                         QStringLiteral("btnCancelar"), QStringLiteral("cmbxTipoAcceso")};
    // The seeded Matriz is stored with access type 0 and a server, so open mode shows it as
    // remote: the name is skipped, being fixed, and the server box and the delete button take part
    // in the order.
    QTest::newRow("open, remote") << QStringList{QStringLiteral("Matriz")}
                                  << QStringList{QStringLiteral("cmbxTipoAcceso"), QStringLiteral("cmbxNombreServer"),
                                                 QStringLiteral("edtDirDatos"), QStringLiteral("btnAceptar"),
                                                 QStringLiteral("btnCancelar"), QStringLiteral("btnEliminar"),
                                                 QStringLiteral("cmbxTipoAcceso")};
}

// Collects the focused widget's object name after each Tab press and compares the whole path,
// including the wrap back to the access type.
void TstMttoConexiones::tabFollowsTheDesignedOrder()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QStringList, orden);
    Sembrar({{QStringLiteral("Matriz"), 0, QStringLiteral("srv"), 0, QStringLiteral("C:\\M\\")}});
    auto form = Crear(argumentos);
    form->cmbxTipoAcceso->setFocus();
    // Tab starts only from a widget that really holds focus, which arrives through events.
    QTRY_COMPARE(QApplication::focusWidget(), form->cmbxTipoAcceso);
    QStringList recorrido{QApplication::focusWidget()->objectName()};
    // The first entry is the starting widget, so the number of presses is one less than the names
    // expected.
    for (int i = 1; i < orden.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        recorrido << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(recorrido, orden);
}

// Whitespace or empty arguments count as none, a known name in another case opens that connection,
// and only the first argument counts.
void TstMttoConexiones::commandLineChoosesMode_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<bool>("alta");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("no argument") << QStringList() << true << QStringLiteral("Local");
    QTest::newRow("empty argument") << QStringList{QString()} << true << QStringLiteral("Local");
    QTest::newRow("quoted spaces") << QStringList{QStringLiteral(" \t ")} << true << QStringLiteral("Local");
    QTest::newRow("other letter case") << QStringList{QStringLiteral("DEMO")} << false << QStringLiteral("DEMO");
    QTest::newRow("further arguments ignored") << QStringList{QStringLiteral("Demo"), QStringLiteral("Otra")} << false
                                               << QStringLiteral("Demo");
}

void TstMttoConexiones::commandLineChoosesMode()
{
    QFETCH(QStringList, argumentos);
    QFETCH(bool, alta);
    QFETCH(QString, nombre);
    // Stored as local (access type 1) under the name Demo; the rows type it in other cases.
    Sembrar({{QStringLiteral("Demo"), 1, QString(), 0, QStringLiteral("C:\\Demo\\")}});
    auto form = Crear(argumentos);
    QVERIFY(FExcepciones.isEmpty());
    QCOMPARE(form->EsAlta(), alta);
    // The delete button shows only in open mode.
    QCOMPARE(form->btnEliminar->isVisible(), !alta);
    QCOMPARE(form->edtNombre->text(), nombre);
    if (alta)
        return;

    // The connection is stored under the letter case of the command line.
    form->actnAceptarExecute();
    // Code 2 is the replacing accept of open mode.
    QCOMPARE(FCodigos, QList<int>{2});
    const QList<TStoredConexion> guardadas = Guardadas();
    QCOMPARE(guardadas.size(), 1);
    QCOMPARE(guardadas.at(0).Nombre, nombre);
}

// The same stored name typed in three letter cases is refused every time.
void TstMttoConexiones::newModeRefusesRegisteredNameInAnyCase_data()
{
    QTest::addColumn<QString>("tecleado");
    QTest::newRow("same case") << QStringLiteral("Demo");
    QTest::newRow("lower case") << QStringLiteral("demo");
    QTest::newRow("upper case") << QStringLiteral("DEMO");
}

void TstMttoConexiones::newModeRefusesRegisteredNameInAnyCase()
{
    QFETCH(QString, tecleado);
    Sembrar({{QStringLiteral("Demo"), 1, QString(), 0, QStringLiteral("C:\\Demo\\")}});
    // Taken before the dialog opens; a refused accept must leave the file byte for byte as it was.
    const QByteArray antes = BytesArchivo();
    auto form = Crear();
    form->edtNombre->setText(tecleado);

    TBoxAnswerer boxes;
    form->actnAceptarExecute();
    // The message quotes the name as typed, not as stored.
    QCOMPARE(boxes.Texts, QStringList{QStringLiteral("La conexión \"") + tecleado
                                      + QStringLiteral("\" ya se encuentra registrada.")});
    QVERIFY(FCodigos.isEmpty());
    // After the box closes, focus returns to the name field so the user can correct it.
    QTRY_COMPARE(form->focusWidget(), form->edtNombre);
    QCOMPARE(BytesArchivo(), antes);
}

// New mode appends the registration after the stored ones, ends with code 1, stores access type 1
// for local and adds the folder's trailing separator.
void TstMttoConexiones::newModeRegistersAndExitsOne()
{
    Sembrar({{QStringLiteral("Demo"), 1, QString(), 0, QStringLiteral("C:\\Demo\\")}});
    auto form = Crear();
    form->edtNombre->setText(QStringLiteral("Sucursal"));
    form->edtDirDatos->setText(QStringLiteral("D:\\Sucursal"));
    form->actnAceptarExecute();

    QCOMPARE(FCodigos, QList<int>{1});
    const QList<TStoredConexion> guardadas = Guardadas();
    QCOMPARE(guardadas.size(), 2);
    QCOMPARE(guardadas.at(1).Nombre, QStringLiteral("Sucursal"));
    QCOMPARE(guardadas.at(1).TipoAcceso, 1);
    QCOMPARE(guardadas.at(1).Carpeta, QStringLiteral("D:\\Sucursal\\"));
}

// Steps through the enabling rules one at a time: a name or folder of blanks disables accept,
// remote access enables the server box and needs a server that is not blank, and switching back to
// local clears and disables the box.
void TstMttoConexiones::acceptFollowsTheEnablingRules()
{
    auto form = Crear();
    // The rules run only in UpdateActions, so every field change is followed by this call before
    // the check.
    auto update = [&] { form->actnlstVlr->UpdateActions(); };

    form->edtNombre->setText(QStringLiteral("   "));
    update();
    QVERIFY(!form->actnAceptar->isEnabled());
    QVERIFY(!form->btnAceptar->isEnabled());

    form->edtNombre->setText(QStringLiteral("Central"));
    form->edtDirDatos->setText(QStringLiteral(" \t "));
    update();
    QVERIFY(!form->actnAceptar->isEnabled());

    form->edtDirDatos->setText(QStringLiteral("C:\\Datos"));
    form->cmbxTipoAcceso->setCurrentIndex(1);
    update();
    QVERIFY(form->cmbxNombreServer->isEnabled());
    QVERIFY(form->lblNombreServer->isEnabled());
    QVERIFY(!form->actnAceptar->isEnabled());

    form->cmbxNombreServer->SetText(QStringLiteral("  "));
    update();
    QVERIFY(!form->actnAceptar->isEnabled());

    form->cmbxNombreServer->SetText(QStringLiteral("srv01"));
    update();
    QVERIFY(form->actnAceptar->isEnabled());

    form->cmbxTipoAcceso->setCurrentIndex(0);
    update();
    QVERIFY(!form->cmbxNombreServer->isEnabled());
    QVERIFY(!form->lblNombreServer->isEnabled());
    // Going back to local empties the server box.
    QCOMPARE(form->cmbxNombreServer->currentText(), QString());

    form->cmbxTipoAcceso->setCurrentIndex(1);
    update();
    // The emptied text does not come back when remote is chosen again, so accept stays disabled
    // until a server is typed.
    QCOMPARE(form->cmbxNombreServer->currentText(), QString());
    QVERIFY(!form->actnAceptar->isEnabled());
}

void TstMttoConexiones::idleUpdateRunsWithoutBeingCalled()
{
    // The update handlers run when the event loop is about to wait, as in the running program.
    auto esperarOcio = [] {
        QEventLoop loop;
        // The 30 ms timer ends the loop, which goes idle in between; the test never calls
        // UpdateActions itself here.
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    };
    auto form = Crear();
    form->cmbxTipoAcceso->setCurrentIndex(1);
    esperarOcio();
    QVERIFY(form->cmbxNombreServer->isEnabled());
    QVERIFY(!form->actnAceptar->isEnabled());
    form->cmbxNombreServer->SetText(QStringLiteral("srv"));
    esperarOcio();
    QVERIFY(form->actnAceptar->isEnabled());
}

// The rows pin the separator: text with only backslashes gets a backslash, text holding a forward
// slash, alone or mixed with backslashes, gets a slash, and a trailing space is kept rather than
// trimmed.
void TstMttoConexiones::dataFolderGetsItsSeparator_data()
{
    QTest::addColumn<QString>("tecleada");
    QTest::addColumn<QString>("guardada");
    QTest::newRow("backslash added") << QStringLiteral("C:\\Datos") << QStringLiteral("C:\\Datos\\");
    QTest::newRow("already ends in backslash") << QStringLiteral("C:\\Datos\\") << QStringLiteral("C:\\Datos\\");
    QTest::newRow("slash added") << QStringLiteral("/srv/datos") << QStringLiteral("/srv/datos/");
    QTest::newRow("already ends in slash") << QStringLiteral("/srv/datos/") << QStringLiteral("/srv/datos/");
    QTest::newRow("mixed gets slash") << QStringLiteral("C:\\datos/empresa") << QStringLiteral("C:\\datos/empresa/");
    QTest::newRow("trailing space kept") << QStringLiteral("C:\\Datos ") << QStringLiteral("C:\\Datos \\");
}

void TstMttoConexiones::dataFolderGetsItsSeparator()
{
    QFETCH(QString, tecleada);
    QFETCH(QString, guardada);
    auto form = Crear();
    form->edtNombre->setText(QStringLiteral("Nueva"));
    form->edtDirDatos->setText(tecleada);
    form->actnAceptarExecute();

    QCOMPARE(FCodigos, QList<int>{1});
    // After the accept the folder field shows the completed value, the same one that was stored.
    QCOMPARE(form->edtDirDatos->text(), guardada);
    const QList<TStoredConexion> guardadas = Guardadas();
    QCOMPARE(guardadas.size(), 1);
    QCOMPARE(guardadas.at(0).Carpeta, guardada);
}

void TstMttoConexiones::serverSlashIsSavedAsColon()
{
    auto form = Crear();
    form->edtNombre->setText(QStringLiteral("Remota1"));
    form->cmbxTipoAcceso->setCurrentIndex(1);
    // Needed so the server box is enabled for the remote access type before its text is set.
    form->actnlstVlr->UpdateActions();
    form->cmbxNombreServer->SetText(QStringLiteral("srv/3050"));
    form->edtDirDatos->setText(QStringLiteral("/datos/"));
    form->actnAceptarExecute();

    QCOMPARE(FCodigos, QList<int>{1});
    // The box keeps the slash the user typed; only the stored value uses a colon.
    QCOMPARE(form->cmbxNombreServer->currentText(), QStringLiteral("srv/3050"));
    const QList<TStoredConexion> guardadas = Guardadas();
    QCOMPARE(guardadas.size(), 1);
    QCOMPARE(guardadas.at(0).TipoAcceso, 0);
    // srv/3050 is stored as srv:3050, with access type 0 for remote and protocol 0.
    QCOMPARE(guardadas.at(0).Servidor, QStringLiteral("srv:3050"));
    QCOMPARE(guardadas.at(0).Protocolo, 0);
}

void TstMttoConexiones::invalidDataShowsWarningThenError_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("servidor");
    QTest::addColumn<QString>("aviso");
    // Accepting is disabled in both cases; the command is run directly.
    QTest::newRow("new, name of spaces") << QStringList() << QStringLiteral("  ") << QString()
                                         << QStringLiteral("El nombre de la conexión no es válido.");
    QTest::newRow("open, remote without server") << QStringList{QStringLiteral("Alfa")} << QStringLiteral("Alfa")
                                                 << QStringLiteral("  ") << QStringLiteral("El nombre del servidor no es válido.");
}

// Accept is run directly, although disabled for this data, to reach the checks inside it: each row
// expects a warning naming the bad field and then the registration error.
void TstMttoConexiones::invalidDataShowsWarningThenError()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QString, nombre);
    QFETCH(QString, servidor);
    QFETCH(QString, aviso);
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")}});
    const QByteArray antes = BytesArchivo();
    auto form = Crear(argumentos);
    form->edtNombre->setText(nombre);
    // A null server leaves the access type alone; the second row gives blanks, which are not null,
    // and so switches to remote.
    if (!servidor.isNull()) {
        form->cmbxTipoAcceso->setCurrentIndex(1);
        form->cmbxNombreServer->SetText(servidor);
    }
    {
        TBoxAnswerer boxes;
        form->actnAceptarExecute();
        QCOMPARE(boxes.Texts, (QStringList{aviso, QStringLiteral("No es posible registrar la conexión \"") + nombre
                                                      + QStringLiteral("\".")}));
    }
    QVERIFY(FCodigos.isEmpty());
    QVERIFY(form->isVisible());

    // Closing after the failed accept ends with 0 and writes nothing, although the entry being
    // replaced is already gone from the list in memory.
    form->btnCancelarClick();
    QCOMPARE(FCodigos, QList<int>{0});
    // The dialog is destroyed before the file is read, so a write during destruction would also
    // show up.
    form.reset();
    QCOMPARE(BytesArchivo(), antes);
}

// Opening BETA finds Beta in another case; the accept removes the old entry and appends the new
// one, so Alfa and Gama move up and the replaced connection comes last.
void TstMttoConexiones::openModeReplacesAndMovesToEnd()
{
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")},
             {QStringLiteral("Beta"), 1, QString(), 1, QStringLiteral("C:\\B\\")},
             {QStringLiteral("Gama"), 1, QString(), 0, QStringLiteral("C:\\G\\")}});
    auto form = Crear({QStringLiteral("BETA")});
    QVERIFY(!form->EsAlta());
    QCOMPARE(form->windowTitle(), QStringLiteral("Abrir conexión"));
    QVERIFY(form->btnEliminar->isVisible());
    QVERIFY(form->edtNombre->NoEditable());
    QCOMPARE(form->edtNombre->text(), QStringLiteral("BETA"));
    QCOMPARE(form->edtDirDatos->text(), QStringLiteral("C:\\B\\"));

    form->edtDirDatos->setText(QStringLiteral("E:\\Beta"));
    form->actnAceptarExecute();
    QCOMPARE(FCodigos, QList<int>{2});

    const QList<TStoredConexion> guardadas = Guardadas();
    QCOMPARE(guardadas.size(), 3);
    QCOMPARE(guardadas.at(0).Nombre, QStringLiteral("Alfa"));
    QCOMPARE(guardadas.at(1).Nombre, QStringLiteral("Gama"));
    // Stored under the case of the command line, BETA, with the new folder's backslash added and
    // the seeded protocol 1 saved as 0.
    QCOMPARE(guardadas.at(2).Nombre, QStringLiteral("BETA"));
    QCOMPARE(guardadas.at(2).Carpeta, QStringLiteral("E:\\Beta\\"));
    QCOMPARE(guardadas.at(2).Protocolo, 0);
}

void TstMttoConexiones::openModeShowsStoredRemoteConnection_data()
{
    QTest::addColumn<QString>("almacenado");
    QTest::newRow("colon") << QStringLiteral("srv:3050");
    QTest::newRow("slash") << QStringLiteral("srv/3050");
}

void TstMttoConexiones::openModeShowsStoredRemoteConnection()
{
    QFETCH(QString, almacenado);
    // Stored with the SPX protocol: the dialog always saves TCP.
    Sembrar({{QStringLiteral("Matriz"), 0, almacenado, 2, QStringLiteral("/datos/")}});
    auto form = Crear({QStringLiteral("Matriz")});
    QCOMPARE(form->cmbxTipoAcceso->currentIndex(), 1);
    QVERIFY(form->cmbxNombreServer->isEnabled());
    // Both stored forms are shown with a colon.
    QCOMPARE(form->cmbxNombreServer->currentText(), QStringLiteral("srv:3050"));
    QCOMPARE(form->edtDirDatos->text(), QStringLiteral("/datos/"));

    form->actnAceptarExecute();
    QCOMPARE(FCodigos, QList<int>{2});
    const QList<TStoredConexion> guardadas = Guardadas();
    QCOMPARE(guardadas.size(), 1);
    QCOMPARE(guardadas.at(0).TipoAcceso, 0);
    QCOMPARE(guardadas.at(0).Servidor, QStringLiteral("srv:3050"));
    QCOMPARE(guardadas.at(0).Protocolo, 0);
}

void TstMttoConexiones::deleteAsksWithNoAsDefault()
{
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")},
             {QStringLiteral("Beta"), 1, QString(), 0, QStringLiteral("C:\\B\\")}});
    const QByteArray antes = BytesArchivo();
    auto form = Crear({QStringLiteral("Beta")});
    {
        TBoxAnswerer boxes; // Enter takes the default answer, No
        form->btnEliminarClick();
        QCOMPARE(boxes.Texts, QStringList{QStringLiteral("¿Desea eliminar permanentemente la conexión Beta?")});
    }
    QVERIFY(FCodigos.isEmpty());
    // Declining the question writes nothing and ends with no exit code.
    QCOMPARE(BytesArchivo(), antes);

    TBoxAnswerer boxes(TBoxAnswerer::PressAltS);
    form->btnEliminarClick();
    // Code 3 marks a deletion; only Alfa remains stored.
    QCOMPARE(FCodigos, QList<int>{3});
    const QList<TStoredConexion> guardadas = Guardadas();
    QCOMPARE(guardadas.size(), 1);
    QCOMPARE(guardadas.at(0).Nombre, QStringLiteral("Alfa"));
}

void TstMttoConexiones::cancelAndCloseWriteNothing_data()
{
    QTest::addColumn<QString>("como");
    QTest::newRow("Esc") << QStringLiteral("esc");
    QTest::newRow("Esc in the server box") << QStringLiteral("esc server");
    QTest::newRow("Esc in the access type") << QStringLiteral("esc access");
    QTest::newRow("Cancelar") << QStringLiteral("button");
    QTest::newRow("frame") << QStringLiteral("frame");
}

// Edits the folder before leaving, so a write of the unsaved change would alter the file.
void TstMttoConexiones::cancelAndCloseWriteNothing()
{
    QFETCH(QString, como);
    Sembrar({{QStringLiteral("Alfa"), 0, QStringLiteral("srv"), 0, QStringLiteral("C:\\A\\")}});
    const QByteArray antes = BytesArchivo();
    auto form = Crear({QStringLiteral("Alfa")});
    form->edtDirDatos->setText(QStringLiteral("Z:\\Otro"));
    if (como.startsWith(QLatin1String("esc"))) {
        // Picks the field that receives Esc: the server box, the access type, or the data folder.
        QWidget *campo = como.endsWith(QLatin1String("server")) ? static_cast<QWidget *>(form->cmbxNombreServer)
                         : como.endsWith(QLatin1String("access")) ? static_cast<QWidget *>(form->cmbxTipoAcceso)
                                                                  : form->edtDirDatos;
        QVERIFY(campo->isEnabled());
        campo->setFocus();
        // Esc goes to the focused widget, or to the field if focus has not arrived yet.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : campo, Qt::Key_Escape);
        QCOMPARE(FCodigos, QList<int>{0});
    } else if (como == QLatin1String("button")) {
        QTest::mouseClick(form->btnCancelar, Qt::LeftButton);
        QCOMPARE(FCodigos, QList<int>{0});
    } else {
        // Closing from the frame reports no exit code at all, unlike Esc and Cancelar, which
        // report 0; the dialog only hides.
        form->close();
        QVERIFY(FCodigos.isEmpty());
        QVERIFY(form->isHidden());
    }
    form.reset();
    QCOMPARE(BytesArchivo(), antes);
}

void TstMttoConexiones::closingEndsTheLoopWithZeroAfterHardening_data()
{
    QTest::addColumn<QString>("como");
    QTest::addColumn<bool>("redLenta");
    QTest::addColumn<QList<int>>("codigos");
    QTest::newRow("frame") << QStringLiteral("frame") << false << QList<int>();
    QTest::newRow("Esc") << QStringLiteral("esc") << false << QList<int>{0};
    // A walk still waiting on the network: the process is ended with 0 instead of returning
    // into the libraries' teardown under it.
    QTest::newRow("frame, walk running") << QStringLiteral("frame") << true << QList<int>{0};
}

// Runs the whole dialog through EjecutarDialogo, with the hardening switch on, and closes it from
// a timer; the process launcher must not be called before the dialog's finished signal.
void TstMttoConexiones::closingEndsTheLoopWithZeroAfterHardening()
{
    QFETCH(QString, como);
    QFETCH(bool, redLenta);
    QFETCH(QList<int>, codigos);
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")}});
    // The switch set to 1 under the 2026 key turns hardening on for the close.
    EscribirInteger(QStringLiteral("\\Software\\Velora\\Instalación\\2026"), QStringLiteral("ConexionesSeguras"), 1);
    const QByteArray antes = BytesArchivo();
    // With the gate closed the walk stays held, so the close happens while BuscandoServidores
    // still reports true.
    if (redLenta)
        FPuerta->Abrir(false);

    // -1 until finished fires, so a close that never emits finished fails the check below.
    int llamadasEnElCierre = -1;
    QTimer cerrar;
    cerrar.setInterval(5);
    // EjecutarDialogo runs its own loop and returns only when the dialog ends, so this timer does
    // the closing from inside it; it waits until the dialog exists and its walk state matches the
    // row.
    connect(&cerrar, &QTimer::timeout, this, [&] {
        auto *form = qobject_cast<TMttoConexionesForm *>(MainForm());
        QVERIFY(form);
        if (form->BuscandoServidores() != redLenta)
            return;
        cerrar.stop();
        // Records how many programs were launched at the moment the dialog finished; the check
        // below expects 0.
        connect(form, &QDialog::finished, this, [&] { llamadasEnElCierre = int(FLauncher->Calls.size()); });
        if (como == QLatin1String("frame"))
            form->close();
        else
            QTest::keyClick(form->edtDirDatos, Qt::Key_Escape);
    });
    cerrar.start();
    QCOMPARE(EjecutarDialogo({QStringLiteral("Alfa")}), 0);

    QCOMPARE(FCodigos, codigos);
    QCOMPARE(llamadasEnElCierre, 0);
    // Once the loop ends, no main form is left.
    QVERIFY(MainForm() == nullptr);
    // One program launched, the hardening tool, after the dialog finished and never before.
    QCOMPARE(FLauncher->Calls.size(), 1);
    QCOMPARE(FLauncher->Calls.at(0).Program, QStringLiteral("icacls.exe"));
    // The fake launcher touches nothing, so the file bytes stay the same.
    QCOMPARE(BytesArchivo(), antes);
}

// The trailing space of "Alfa " is kept, so the name matches nothing; the error shows the name's
// own space followed by the message's, two in all.
void TstMttoConexiones::unknownNameShowsErrorThenDegradedDialog()
{
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")}});
    auto form = Crear({QStringLiteral("Alfa ")});
    QCOMPARE(FExcepciones, QStringList{QStringLiteral("Error al seleccionar conexión. Alfa  no existe.")});
    // Not new mode, although the title and the hidden delete button look like it.
    QVERIFY(!form->EsAlta());
    QCOMPARE(form->windowTitle(), QStringLiteral("Nueva conexión"));
    QVERIFY(form->btnEliminar->isHidden());
    QCOMPARE(form->edtNombre->text(), QString());
    QVERIFY(!form->edtNombre->NoEditable());
    QCOMPARE(form->edtDirDatos->text(), QString());
    QCOMPARE(form->cmbxTipoAcceso->currentIndex(), 0);
    QCOMPARE(form->cmbxNombreServer->count(), 0);

    // Behaves as open mode: the typed connection replaces any of that name and ends with 2.
    form->edtNombre->setText(QStringLiteral("alfa"));
    form->edtDirDatos->setText(QStringLiteral("C:\\Nuevo"));
    form->actnAceptarExecute();
    QCOMPARE(FCodigos, QList<int>{2});
    const QList<TStoredConexion> guardadas = Guardadas();
    QCOMPARE(guardadas.size(), 1);
    // The typed alfa replaces the stored Alfa whatever the case, and is stored as typed.
    QCOMPARE(guardadas.at(0).Nombre, QStringLiteral("alfa"));
    QCOMPARE(guardadas.at(0).Carpeta, QStringLiteral("C:\\Nuevo\\"));
}

// The walk yields CAJA1, MIEQUIPO, BODEGA, MIEQUIPO; removing the own name MiEquipo once, ignoring
// case, drops the first match and leaves CAJA1, BODEGA, MIEQUIPO.
void TstMttoConexiones::ownComputerNameRemovedOnce()
{
    auto form = Crear();
    // The walk delivers its names after the dialog is shown, so the list is read only once it has
    // finished.
    QTRY_VERIFY(!form->BuscandoServidores());
    QStringList servidores = Elementos(form->cmbxNombreServer);
    QCOMPARE(servidores, (QStringList{QStringLiteral("CAJA1"), QStringLiteral("BODEGA"), QStringLiteral("MIEQUIPO")}));
}

// Each of the four exits hardens when the 2026 key holds 1; the values 0 and 2, the 2025 key, and
// no key at all never do.
void TstMttoConexiones::hardeningRunsOnlyForSwitchOfReleaseYear_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<int>("valor");
    QTest::addColumn<bool>("endurece");
    QTest::addColumn<QString>("salida");
    const QString year = QStringLiteral("\\Software\\Velora\\Instalación\\2026");
    const QString other = QStringLiteral("\\Software\\Velora\\Instalación\\2025");
    for (const QString &salida : {QStringLiteral("cancel"), QStringLiteral("new"), QStringLiteral("accept"),
                                  QStringLiteral("delete")}) {
        QTest::addRow("switch on, %s", qPrintable(salida)) << year << 1 << true << salida;
    }
    QTest::newRow("switch 0") << year << 0 << false << QStringLiteral("cancel");
    QTest::newRow("switch 2") << year << 2 << false << QStringLiteral("cancel");
    QTest::newRow("other year") << other << 1 << false << QStringLiteral("cancel");
    // An empty key means the switch is not written at all.
    QTest::newRow("no switch") << QString() << 0 << false << QStringLiteral("cancel");
}

void TstMttoConexiones::hardeningRunsOnlyForSwitchOfReleaseYear()
{
    QFETCH(QString, clave);
    QFETCH(int, valor);
    QFETCH(bool, endurece);
    QFETCH(QString, salida);
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")}});
    if (!clave.isEmpty())
        EscribirInteger(clave, QStringLiteral("ConexionesSeguras"), valor);

    // Only the new exit starts without a name; the other three open Alfa.
    auto form = Crear(salida == QLatin1String("new") ? QStringList() : QStringList{QStringLiteral("Alfa")});
    // Kept until the end of the test, so the delete question is answered whenever it opens.
    std::unique_ptr<TBoxAnswerer> boxes;
    if (salida == QLatin1String("cancel")) {
        form->btnCancelarClick();
    } else if (salida == QLatin1String("new")) {
        form->edtNombre->setText(QStringLiteral("Nueva"));
        form->actnAceptarExecute();
    } else if (salida == QLatin1String("accept")) {
        form->actnAceptarExecute();
    } else {
        boxes = std::make_unique<TBoxAnswerer>(TBoxAnswerer::PressAltS);
        form->btnEliminarClick();
    }
    QCOMPARE(FCodigos.size(), 1);
    // Nothing is launched while the dialog still exists; hardening happens only when it is
    // destroyed.
    QVERIFY(FLauncher->Calls.isEmpty());
    form.reset();

    if (!endurece) {
        QVERIFY(FLauncher->Calls.isEmpty());
        return;
    }
    QCOMPARE(FLauncher->Calls.size(), 1);
    const TvlrFakeProcessLauncher::TCall call = FLauncher->Calls.at(0);
    QCOMPARE(call.Program, QStringLiteral("icacls.exe"));
    // The exact tool command line: a fixed program-data path rather than the test's temporary
    // file, followed by the inheritance and rights switches.
    QCOMPARE(call.Parameters,
             QStringLiteral("C:\\ProgramData\\Velora\\ProgramData.xml /inheritance:r /remove:g *S-1-1-0 "
                            "/remove:g *S-1-5-32-545 /grant:r *S-1-5-32-544:F /grant:r *S-1-5-32-545:RX"));
    // The launcher waits for the tool to end.
    QVERIFY(call.Wait);
}

// The switch is read from the file as it is when the dialog closes, not as the dialog loaded it:
// another program may change it, or the file, in between.
void TstMttoConexiones::hardeningReadsTheSwitchAsTheFileIsAtClose_data()
{
    QTest::addColumn<int>("alAbrir");
    QTest::addColumn<int>("alCerrar");
    QTest::newRow("switched on meanwhile") << 0 << 1;
    QTest::newRow("switched off meanwhile") << 1 << 0;
    QTest::newRow("left on") << 1 << 1;
}

void TstMttoConexiones::hardeningReadsTheSwitchAsTheFileIsAtClose()
{
    QFETCH(int, alAbrir);
    QFETCH(int, alCerrar);
    const QString clave = QStringLiteral("\\Software\\Velora\\Instalación\\2026");
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")}});
    EscribirInteger(clave, QStringLiteral("ConexionesSeguras"), alAbrir);

    auto form = Crear({QStringLiteral("Alfa")});
    // The switch is changed between opening and closing, so only the value at close can decide.
    if (alCerrar != alAbrir)
        EscribirInteger(clave, QStringLiteral("ConexionesSeguras"), alCerrar);
    form->btnCancelarClick();
    form.reset();

    QCOMPARE(FCodigos, QList<int>{0});
    QVERIFY(FExcepciones.isEmpty());
    // One launch exactly when the switch holds 1 at close, whatever it held when the dialog
    // opened.
    QCOMPARE(FLauncher->Calls.size(), alCerrar == 1 ? 1 : 0);
}

void TstMttoConexiones::hardeningWithoutTheWindowsToolSetsTheRights_data()
{
    QTest::addColumn<int>("valor");
    QTest::addColumn<bool>("endurece");
    QTest::newRow("switch on") << 1 << true;
    QTest::newRow("switch off") << 0 << false;
}

void TstMttoConexiones::hardeningWithoutTheWindowsToolSetsTheRights()
{
    QFETCH(int, valor);
    QFETCH(bool, endurece);
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")}});
    EscribirInteger(QStringLiteral("\\Software\\Velora\\Instalación\\2026"), QStringLiteral("ConexionesSeguras"), valor);
    const QByteArray ruta = QFile::encodeName(ArchivoComun());
    // Made writable by all first, so removing the write right for others is visible afterwards.
    QVERIFY(::chmod(ruta.constData(), 0666) == 0);
    const QByteArray antes = BytesArchivo();
    // With the tool unavailable, the close changes the file's rights itself.
    FLauncher->Unavailable << QStringLiteral("icacls.exe");

    auto form = Crear({QStringLiteral("Alfa")});
    form->btnCancelarClick();
    form.reset();

    QCOMPARE(FCodigos, QList<int>{0});
    QVERIFY(FLauncher->Calls.isEmpty());
    QVERIFY(FExcepciones.isEmpty());
    struct stat st{};
    QVERIFY(::stat(ruta.constData(), &st) == 0);
    // Keeps only the permission bits of the mode.
    const mode_t modo = st.st_mode & 07777;
    if (endurece)
        QVERIFY2(modo == 0664 || modo == 0644, qPrintable(QString::number(modo, 8)));
    else
        QCOMPARE(modo, mode_t(0666));
    // Only the rights change, never the contents.
    QCOMPARE(BytesArchivo(), antes);
}

void TstMttoConexiones::unwritableSettingsKeepTheDialogOpen()
{
    // A folder that cannot exist: its parent is a regular file (root cannot create it either).
    QFile bloqueo(FDir->filePath(QStringLiteral("archivo")));
    QVERIFY(bloqueo.open(QIODevice::WriteOnly));
    bloqueo.close();
    // Points the common settings folder below the regular file, so no folder can be created there.
    qputenv("VELORA_COMMON_APPDATA", FDir->filePath(QStringLiteral("archivo/common")).toLocal8Bit());

    auto form = Crear();
    form->edtNombre->setText(QStringLiteral("Central"));
    TBoxAnswerer boxes;
    form->actnAceptarExecute();
    QVERIFY(FCodigos.isEmpty());
    // The message names the connection, then on a second line the settings path and the reason the
    // folder could not be made.
    QCOMPARE(boxes.Texts, QStringList{QStringLiteral("No es posible guardar la conexión \"Central\". No se pudo "
                                                     "escribir el archivo de configuración; los cambios no se guardaron.\n")
                                      + FDir->filePath(QStringLiteral("archivo/common/Velora/ProgramData.xml"))
                                      + QStringLiteral(": No es una carpeta.")});
    // The dialog stays open with no exit code, so the user can try again.
    QVERIFY(form->isVisible());
}

// A save that cannot reach a read-only settings file: register, replace and delete each say so in
// the words the user reads, stay open, end with no exit code and leave the file as it was.
void TstMttoConexiones::failedSaveIsSaidForEveryAction_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<bool>("eliminar");
    QTest::addColumn<QString>("mensaje");
    // The reason shared by every row; each row puts its own action and name before it.
    const QString motivo = QStringLiteral(" No se pudo escribir el archivo de configuración; los cambios no se guardaron.");
    QTest::newRow("register") << QStringList() << false
                              << QStringLiteral("No es posible guardar la conexión \"Nueva\".") + motivo;
    QTest::newRow("replace") << QStringList{QStringLiteral("Alfa")} << false
                             << QStringLiteral("No es posible guardar la conexión \"Alfa\".") + motivo;
    QTest::newRow("delete") << QStringList{QStringLiteral("Alfa")} << true
                            << QStringLiteral("No es posible eliminar la conexión \"Alfa\".") + motivo;
}

void TstMttoConexiones::failedSaveIsSaidForEveryAction()
{
    QFETCH(QStringList, argumentos);
    QFETCH(bool, eliminar);
    QFETCH(QString, mensaje);
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")}});
    QFile archivo(ArchivoComun());
    // Kept so the file's rights can be restored after the action.
    const QFileDevice::Permissions permisos = archivo.permissions();
    // Read-only for everyone, so the save cannot reach the disk.
    QVERIFY(archivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QByteArray antes = BytesArchivo();

    auto form = Crear(argumentos);
    if (argumentos.isEmpty())
        form->edtNombre->setText(QStringLiteral("Nueva"));
    QStringList textos;
    {
        // "Sí" to the delete question, OK to the error.
        TBoxAnswerer boxes([](TMessageForm *aBox) {
            // A question begins with the inverted mark and is answered with Alt+S; any other box
            // gets Enter.
            if (aBox->Message->text().startsWith(u'¿'))
                TBoxAnswerer::PressAltS(aBox);
            else
                TBoxAnswerer::PressEnter(aBox);
        });
        if (eliminar)
            form->btnEliminarClick();
        else
            form->actnAceptarExecute();
        // Copied inside the block, before the answerer is destroyed.
        textos = boxes.Texts;
    }
    // Restored right after the action, before any check can return from the test early.
    QVERIFY(archivo.setPermissions(permisos));
    // The delete row shows the question first, so the failure is the last box in both cases.
    QVERIFY(!textos.isEmpty());
    // The second line (the box shows the message's CR LF as a line break) names the file and why
    // it could not be written.
    QCOMPARE(textos.last(), mensaje + QStringLiteral("\n") + ArchivoComun() + QStringLiteral(": El archivo es de sólo lectura."));
    QVERIFY(FCodigos.isEmpty());
    QVERIFY(form->isVisible());
    QCOMPARE(BytesArchivo(), antes);
    // The failed save leaves the one stored connection in place.
    QCOMPARE(Guardadas().size(), 1);
}

// Another program of the suite registers connections while the dialog is open: the dialog's
// save keeps them, and a name taken meanwhile gets the catalogue's message with the dialog open.
void TstMttoConexiones::saveStartsFromWhatOthersStored()
{
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")}});
    auto form = Crear();
    // Written while the dialog is open, as another program would do.
    Sembrar({{QStringLiteral("Otra"), 1, QString(), 0, QStringLiteral("C:\\O\\")},
             {QStringLiteral("Central"), 1, QString(), 0, QStringLiteral("C:\\C\\")}});
    TBoxAnswerer boxes;
    // CENTRAL matches Central, which was stored after the dialog opened; it is refused with the
    // invalid-name warning and the registration error, not the already-registered message.
    form->edtNombre->setText(QStringLiteral("CENTRAL"));
    form->actnAceptarExecute();
    QCOMPARE(boxes.Texts, (QStringList{QStringLiteral("El nombre de la conexión no es válido."),
                                       QStringLiteral("No es posible registrar la conexión \"CENTRAL\".")}));
    QVERIFY(FCodigos.isEmpty());
    QVERIFY(form->isVisible());

    form->edtNombre->setText(QStringLiteral("Norte"));
    form->actnAceptarExecute();
    QCOMPARE(FCodigos, QList<int>{1});
    QStringList nombres;
    for (const TStoredConexion &c : Guardadas())
        nombres << c.Nombre;
    // Alfa from before the dialog opened, the two stored meanwhile, then the new Norte at the end.
    QCOMPARE(nombres, (QStringList{QStringLiteral("Alfa"), QStringLiteral("Otra"), QStringLiteral("Central"),
                                   QStringLiteral("Norte")}));
}

// The save's only write fails for real (no file may grow beyond a size, as on a full disk): the
// dialog says so and stays, and the file and its history keep every stored connection.
void TstMttoConexiones::failedSaveLeavesFileAndHistory()
{
    QList<TStoredConexion> ocho;
    // Eight connections; after seeding, the history copies ProgramData.~001~ and ~002~ exist next
    // to the file and are read for the comparison below.
    for (int i = 0; i < 8; ++i)
        ocho.append({QStringLiteral("C%1").arg(i), 1, QString(), 0, QStringLiteral("C:\\D%1\\").arg(i)});
    Sembrar(ocho);
    const QString carpeta = QFileInfo(ArchivoComun()).absolutePath() + QLatin1Char('/');
    const QByteArray archivo = BytesArchivo();
    QFile primera(carpeta + QStringLiteral("ProgramData.~001~"));
    QFile segunda(carpeta + QStringLiteral("ProgramData.~002~"));
    QVERIFY(primera.open(QIODevice::ReadOnly) && segunda.open(QIODevice::ReadOnly));
    const QByteArray historia1 = primera.readAll();
    const QByteArray historia2 = segunda.readAll();

    auto form = Crear({QStringLiteral("C3")});
    // A 4000-character folder makes the new file longer than the limit of the current size plus
    // 100 bytes.
    form->edtDirDatos->setText(QString(4000, QLatin1Char('x')));
    TBoxAnswerer boxes;
    {
        // The limit holds only inside this block, so the later reads of the files are not limited.
        const TestFileSizeLimit limite(rlim_t(archivo.size() + 100));
        QVERIFY(limite.active());
        form->actnAceptarExecute();
    }

    QCOMPARE(boxes.Texts, QStringList{QStringLiteral("No es posible guardar la conexión \"C3\". No se pudo escribir "
                                                     "el archivo de configuración; los cambios no se guardaron.\n")
                                      + ArchivoComun() + QStringLiteral(": Archivo demasiado grande.")});
    QVERIFY(FCodigos.isEmpty());
    QVERIFY(form->isVisible());
    // File and both history copies are byte for byte as before, and all eight connections still
    // load.
    QCOMPARE(BytesArchivo(), archivo);
    primera.close();
    segunda.close();
    QVERIFY(primera.open(QIODevice::ReadOnly) && segunda.open(QIODevice::ReadOnly));
    QCOMPARE(primera.readAll(), historia1);
    QCOMPARE(segunda.readAll(), historia2);
    QCOMPARE(Guardadas().size(), 8);
}

void TstMttoConexiones::acceptAfterFailedSaveStoresOnlyWhatWasAccepted_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("primero");
    QTest::addColumn<QString>("segundo");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QStringList>("guardadas");
    const QString alfa = QStringLiteral("Alfa C:\\A\\");
    const QString beta = QStringLiteral("Beta C:\\B\\");
    // The first accept fails on the read-only file, the second succeeds; the first name may be
    // used again, and only the second accept's name is stored.
    QTest::newRow("new, same name again") << QStringList() << QStringLiteral("Central") << QStringLiteral("Central") << 1
                                          << QStringList{alfa, beta, QStringLiteral("Central C:\\Nuevo\\")};
    QTest::newRow("new, another name") << QStringList() << QStringLiteral("Central") << QStringLiteral("Norte") << 1
                                       << QStringList{alfa, beta, QStringLiteral("Norte C:\\Nuevo\\")};
    // An unknown name on the command line leaves the name editable with the replacing accept.
    QTest::newRow("unknown name, another name") << QStringList{QStringLiteral("Zeta")} << QStringLiteral("Alfa")
                                                << QStringLiteral("Norte") << 2
                                                << QStringList{alfa, beta, QStringLiteral("Norte C:\\Nuevo\\")};
}

void TstMttoConexiones::acceptAfterFailedSaveStoresOnlyWhatWasAccepted()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QString, primero);
    QFETCH(QString, segundo);
    QFETCH(int, codigo);
    QFETCH(QStringList, guardadas);
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")},
             {QStringLiteral("Beta"), 1, QString(), 0, QStringLiteral("C:\\B\\")}});
    QFile archivo(ArchivoComun());
    const QFileDevice::Permissions permisos = archivo.permissions();
    // A read-only settings file is left alone by the storage: the save does not reach the disk.
    QVERIFY(archivo.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    auto form = Crear(argumentos);
    TBoxAnswerer boxes;
    form->edtNombre->setText(primero);
    form->edtDirDatos->setText(QStringLiteral("C:\\Nuevo"));
    form->actnAceptarExecute();
    QVERIFY(FCodigos.isEmpty());
    // The failed first save shows one box and ends with no exit code.
    QCOMPARE(boxes.Texts.size(), 1);

    // The file becomes writable again and the user accepts once more.
    QVERIFY(archivo.setPermissions(permisos));
    form->edtNombre->setText(segundo);
    form->actnAceptarExecute();
    // The second accept shows no new box.
    QCOMPARE(boxes.Texts.size(), 1);
    QCOMPARE(FCodigos, QList<int>{codigo});
    QStringList nombres;
    for (const TStoredConexion &c : Guardadas())
        nombres << c.Nombre + u' ' + c.Carpeta;
    // Sorted, because the order the two accept modes store in differs; each entry is name, space,
    // folder.
    nombres.sort();
    QCOMPARE(nombres, guardadas);
}

// Started without a name while the lock cannot be taken: the dialog is still one that registers,
// so a stored name typed into it is refused, never replaced.
void TstMttoConexiones::newModeAfterFailedLoadNeverReplaces()
{
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")}});
    // The lock file's name is derived from the settings file's full path.
    const QString archivoBloqueo = TvlrAppXMLFileStorage::LockFileName(TxmlRegistry().XmlStorage().FullFileName());
    // Any lock file is removed and a folder of the same name takes its place.
    QFile::remove(archivoBloqueo);
    QDir bloqueo(archivoBloqueo);
    QVERIFY(bloqueo.mkpath(QStringLiteral(".")));
    auto form = Crear();
    // The failed load is reported once, through the exception box.
    QCOMPARE(FExcepciones.size(), 1);
    QVERIFY(form->EsAlta());
    QCOMPARE(form->edtNombre->text(), QStringLiteral("Local"));
    QCOMPARE(form->edtDirDatos->text(), QStringLiteral("C:\\Velora datos\\"));
    // The folder is removed, so the lock can be taken again for the saves that follow.
    QVERIFY(bloqueo.removeRecursively());

    const QByteArray antes = BytesArchivo();
    form->edtNombre->setText(QStringLiteral("Alfa"));
    form->edtDirDatos->setText(QStringLiteral("D:\\Otro"));
    {
        TBoxAnswerer boxes;
        form->actnAceptarExecute();
        QCOMPARE(boxes.Texts, (QStringList{QStringLiteral("El nombre de la conexión no es válido."),
                                           QStringLiteral("No es posible registrar la conexión \"Alfa\".")}));
    }
    QVERIFY(FCodigos.isEmpty());
    QCOMPARE(BytesArchivo(), antes);

    form->edtNombre->setText(QStringLiteral("Nueva"));
    form->actnAceptarExecute();
    QCOMPARE(FCodigos, QList<int>{1});
    // The registration of Nueva ends with 1 and stands beside Alfa.
    QCOMPARE(Guardadas().size(), 2);
}

void TstMttoConexiones::acceptAfterFailedLoadKeepsStoredConnections()
{
    Sembrar({{QStringLiteral("Alfa"), 1, QString(), 0, QStringLiteral("C:\\A\\")},
             {QStringLiteral("Beta"), 1, QString(), 0, QStringLiteral("C:\\B\\")}});
    // A folder where the settings lock file belongs: the lock cannot be taken while it is there.
    const QString archivoBloqueo = TvlrAppXMLFileStorage::LockFileName(TxmlRegistry().XmlStorage().FullFileName());
    QFile::remove(archivoBloqueo);
    QDir bloqueo(archivoBloqueo);
    QVERIFY(bloqueo.mkpath(QStringLiteral(".")));
    auto form = Crear({QStringLiteral("Alfa")});
    QCOMPARE(FExcepciones.size(), 1);
    // Still open mode, although loading failed.
    QVERIFY(!form->EsAlta());
    QVERIFY(bloqueo.removeRecursively());

    form->edtNombre->setText(QStringLiteral("Alfa"));
    form->edtDirDatos->setText(QStringLiteral("C:\\Nuevo"));
    form->actnAceptarExecute();
    QCOMPARE(FCodigos, QList<int>{2});
    const QList<TStoredConexion> guardadas = Guardadas();
    QCOMPARE(guardadas.size(), 2);
    // Beta first, Alfa moved to the end with its new folder: the stored list was read again at
    // save time.
    QCOMPARE(guardadas.at(0).Nombre, QStringLiteral("Beta"));
    QCOMPARE(guardadas.at(1).Nombre, QStringLiteral("Alfa"));
    QCOMPARE(guardadas.at(1).Carpeta, QStringLiteral("C:\\Nuevo\\"));
}

void TstMttoConexiones::f1StartsViewerOnControlContext_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("contexto");
    // Each focusable control carries its own help context, passed unchanged to the viewer.
    QTest::newRow("access type") << QStringLiteral("cmbxTipoAcceso") << 150;
    QTest::newRow("name") << QStringLiteral("edtNombre") << 151;
    QTest::newRow("server") << QStringLiteral("cmbxNombreServer") << 152;
    QTest::newRow("data folder") << QStringLiteral("edtDirDatos") << 154;
    QTest::newRow("delete") << QStringLiteral("btnEliminar") << 155;
    QTest::newRow("accept") << QStringLiteral("btnAceptar") << 1001;
    QTest::newRow("cancel") << QStringLiteral("btnCancelar") << 1002;
}

void TstMttoConexiones::f1StartsViewerOnControlContext()
{
    QFETCH(QString, control);
    QFETCH(int, contexto);
    Sembrar({{QStringLiteral("Matriz"), 0, QStringLiteral("srv"), 0, QStringLiteral("C:\\M\\")}});
    // A viewer window left by an earlier help request, registered before the dialog opens; F1 must
    // close it before starting the new one.
    const TVlrWindowId anterior = FVentanas->Add(QStringLiteral("HH Parent"), QStringLiteral("Kornexa"));
    auto form = Crear({QStringLiteral("Matriz")});
    // A help path with a space, which the viewer's parameters carry unquoted.
    SetApplicationHelpFile(QStringLiteral("/opt/velora suite/Velora.chm"));
    auto *widget = form->findChild<QWidget *>(control);
    QVERIFY(widget);
    // A label has no context of its own: F1 goes to the focused control.
    form->lblNombre->setFocus();
    widget->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), widget);
    QTest::keyClick(widget, Qt::Key_F1);

    QCOMPARE(FLauncher->Calls.size(), 1);
    QCOMPARE(FLauncher->Calls.at(0).Program, QStringLiteral("hh.exe"));
    // The viewer gets "-mapid", the context number, and the file prefixed with ms-its:.
    QCOMPARE(FLauncher->Calls.at(0).Parameters,
             QStringLiteral("-mapid %1 ms-its:/opt/velora suite/Velora.chm").arg(contexto));
    // The viewer is launched without waiting for it.
    QVERIFY(!FLauncher->Calls.at(0).Wait);
    QCOMPARE(FVentanas->Window(anterior)->CloseRequests, 1);
}

void TstMttoConexiones::f1OnControlWithoutContextUsesTheForms()
{
    auto form = Crear({});
    SetApplicationHelpFile(QStringLiteral("/velora/Velora.chm"));
    form->SetHelpContext(140);
    // Context 0 on the control makes F1 fall back to the form's context, 140.
    form->edtDirDatos->setProperty("HelpContext", 0);
    form->edtDirDatos->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form->edtDirDatos);
    QTest::keyClick(form->edtDirDatos, Qt::Key_F1);

    QCOMPARE(FLauncher->Calls.size(), 1);
    QCOMPARE(FLauncher->Calls.at(0).Parameters, QStringLiteral("-mapid 140 ms-its:/velora/Velora.chm"));
}

void TstMttoConexiones::helpButtonClickAsksForTheControlUnderIt_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("parametros");
    QTest::newRow("data folder") << QStringLiteral("edtDirDatos") << QStringLiteral("-mapid 154 ms-its:/velora/Velora.chm");
    // The label has no context, so the click launches nothing, not even the form's context.
    QTest::newRow("label, no context") << QStringLiteral("lblDirDatos") << QString();
}

void TstMttoConexiones::helpButtonClickAsksForTheControlUnderIt()
{
    QFETCH(QString, control);
    QFETCH(QString, parametros);
    auto form = Crear();
    SetApplicationHelpFile(QStringLiteral("/velora/Velora.chm"));
    auto *widget = form->findChild<QWidget *>(control);
    QVERIFY(widget);
    // What the title bar's "?" sends to the control that is clicked next.
    QHelpEvent clic(QEvent::WhatsThis, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    // The event is sent straight to the widget, so no real click is needed.
    QApplication::sendEvent(widget, &clic);

    QStringList lanzados;
    for (const TvlrFakeProcessLauncher::TCall &call : std::as_const(FLauncher->Calls))
        lanzados << call.Program + u' ' + call.Parameters;
    // Each launch recorded as program and parameters; the label row expects none at all.
    QCOMPARE(lanzados, parametros.isEmpty() ? QStringList() : QStringList{QStringLiteral("hh.exe ") + parametros});
}

// Through the "?" mode itself: the click on a control asks for its help once, and the next click
// is an ordinary click again.
void TstMttoConexiones::helpModeEndsAfterOneClick()
{
    auto form = Crear();
    SetApplicationHelpFile(QStringLiteral("/velora/Velora.chm"));
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QWhatsThis::enterWhatsThisMode();
    QVERIFY(QWhatsThis::inWhatsThisMode());
    // The click lands 4 pixels inside the data folder's field.
    QTest::mouseClick(form->edtDirDatos, Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_VERIFY(!QWhatsThis::inWhatsThisMode());
    QCOMPARE(FLauncher->Calls.size(), 1);
    QCOMPARE(FLauncher->Calls.front().Parameters, QStringLiteral("-mapid 154 ms-its:/velora/Velora.chm"));

    QTest::mouseClick(form->edtNombre, Qt::LeftButton, {}, QPoint(4, 4));
    // Lets any late launch from the second click happen before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(FLauncher->Calls.size(), 1);
}

void TstMttoConexiones::onlyContextRequestsStartTheViewer_data()
{
    QTest::addColumn<int>("comando");
    QTest::addColumn<int>("dato");
    QTest::addColumn<QString>("parametros");
    const QString archivo = QStringLiteral(" ms-its:/velora/Velora.chm");
    QTest::newRow("context (what's this, message box)") << int(HELP_CONTEXT) << 155 << QStringLiteral("-mapid 155") + archivo;
    QTest::newRow("context pop-up (F1)") << int(HELP_CONTEXTPOPUP) << 1002 << QStringLiteral("-mapid 1002") + archivo;
    // The position packs 120 into the high 16 bits and 340 into the low 16 bits; it starts no
    // viewer.
    QTest::newRow("pop-up position") << int(HELP_SETPOPUP_POS) << ((120 << 16) | 340) << QString();
}

void TstMttoConexiones::onlyContextRequestsStartTheViewer()
{
    QFETCH(int, comando);
    QFETCH(int, dato);
    QFETCH(QString, parametros);
    const TVlrWindowId anterior = FVentanas->Add(QStringLiteral("HH Parent"), QStringLiteral("Kornexa"));
    auto form = Crear();
    SetApplicationHelpFile(QStringLiteral("/velora/Velora.chm"));
    // Starts true, so the check below shows that the handler clears it for every command.
    bool callHelp = true;
    QVERIFY(helpEventHelp(quint16(comando), dato, callHelp));
    QVERIFY(!callHelp);
    if (parametros.isEmpty()) {
        QVERIFY(FLauncher->Calls.isEmpty());
        QCOMPARE(FVentanas->Window(anterior)->CloseRequests, 0);
        return;
    }
    // Exactly one call: the viewer with the context's parameters, not waited for.
    QCOMPARE(FLauncher->Calls, (QList<TvlrFakeProcessLauncher::TCall>{{QStringLiteral("hh.exe"), parametros, false, {}}}));
    QCOMPARE(FVentanas->Window(anterior)->CloseRequests, 1);
}

// With no "hh.exe" on the machine, the help file opens in a Linux viewer at the control's topic;
// a viewer of ours left open is closed first, another program's help is left alone.
void TstMttoConexiones::withoutTheWindowsViewerTheLinuxOneOpensTheTopic()
{
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString salida = bin.filePath(QStringLiteral("argumentos"));
    QFile visor(bin.filePath(QStringLiteral("xchm")));
    QVERIFY(visor.open(QIODevice::WriteOnly));
    // The script writes each argument it receives on its own line into the output file.
    visor.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + QFile::encodeName(salida) + "\"\n");
    visor.close();
    QVERIFY(visor.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // PATH holds only the temporary folder, so the script is the only viewer that can be found.
    qputenv("PATH", QFile::encodeName(bin.path()));
    // With the fake launcher removed, the script really runs from PATH.
    SetProcessLauncher(nullptr);
    // Two viewer windows that differ only by title; only the first counts as the dialog's own.
    const TVlrWindowId nuestro = FVentanas->Add(QStringLiteral("xchm"), QStringLiteral("xCHM v. 1.35: Kornexa"));
    const TVlrWindowId ajeno = FVentanas->Add(QStringLiteral("xchm"), QStringLiteral("xCHM v. 1.35: Otro Kornexa manual"));

    auto form = Crear({});
    SetApplicationHelpFile(QStringLiteral("/opt/velora suite/Velora.chm"));
    form->edtNombre->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form->edtNombre);
    QTest::keyClick(form->edtNombre, Qt::Key_F1);
    // PATH is restored as soon as F1 has been handled.
    qputenv("PATH", path);

    // The script runs on its own, so the test waits until its output file has content.
    QTRY_VERIFY(QFileInfo(salida).size() > 0);
    QFile argumentos(salida);
    QVERIFY(argumentos.open(QIODevice::ReadOnly));
    // Three arguments: -c, the name field's context 151, and the help file path kept whole despite
    // its space.
    QCOMPARE(argumentos.readAll(), QByteArray("-c\n151\n/opt/velora suite/Velora.chm\n"));
    QCOMPARE(FVentanas->Window(nuestro)->CloseRequests, 1);
    QCOMPARE(FVentanas->Window(ajeno)->CloseRequests, 0);
}

namespace {

// The help project's sections that tie contexts to topics and list what is compiled.
struct ProyectoAyuda {
    QMap<int, QString> Temas;        // context -> alias
    QMap<QString, QString> Alias;    // alias -> topic file
    QStringList Archivos;            // [FILES]
};

// Reads the help project line by line, switching section at each line starting with '['. An
// [ALIAS] line splits at its first '=' into alias and file; a [MAP] line such as "#define TEMA
// 151" maps 151 to TEMA; each non-empty [FILES] line is one compiled file. An unreadable project
// gives empty maps.
ProyectoAyuda LeerProyectoAyuda()
{
    ProyectoAyuda proyecto;
    QFile archivo(QStringLiteral(KORNEXA_HELP_SOURCES "/Velora.hhp"));
    if (!archivo.open(QIODevice::ReadOnly | QIODevice::Text))
        return proyecto;
    QString seccion;
    for (const QString &linea : QString::fromUtf8(archivo.readAll()).split(u'\n')) {
        const QString texto = linea.trimmed();
        if (texto.startsWith(u'[')) {
            seccion = texto;
            continue;
        }
        if (seccion == QLatin1String("[ALIAS]") && texto.contains(u'='))
            proyecto.Alias.insert(texto.section(u'=', 0, 0), texto.section(u'=', 1));
        if (seccion == QLatin1String("[MAP]") && texto.startsWith(QLatin1String("#define ")))
            proyecto.Temas.insert(texto.section(u' ', 2, 2).toInt(), texto.section(u' ', 1, 1));
        if (seccion == QLatin1String("[FILES]") && !texto.isEmpty())
            proyecto.Archivos.append(texto);
    }
    return proyecto;
}

// An unreadable topic gives an empty string, so the content checks on it fail.
QString LeerTemaAyuda(const QString &aArchivo)
{
    QFile archivo(QStringLiteral(KORNEXA_HELP_SOURCES "/") + aArchivo);
    return archivo.open(QIODevice::ReadOnly) ? QString::fromUtf8(archivo.readAll()) : QString();
}

} // namespace

// The help file the build compiles maps every context the dialog asks for to a topic of its own.
void TstMttoConexiones::everyHelpContextHasATopic()
{
    const ProyectoAyuda proyecto = LeerProyectoAyuda();
    const QMap<int, QString> &temas = proyecto.Temas;
    const QMap<QString, QString> &alias = proyecto.Alias;

    Sembrar({{QStringLiteral("Matriz"), 0, QStringLiteral("srv"), 0, QStringLiteral("C:\\M\\")}});
    auto form = Crear({QStringLiteral("Matriz")});
    QSet<int> contextos;
    // The controls' contexts; the kit's context menus carry the suite's own, not this dialog's.
    for (const QObject *objeto : form->findChildren<QObject *>()) {
        bool enMenu = false;
        // Climbs the parent chain, so objects inside a context menu are left out.
        for (const QObject *padre = objeto; padre && !enMenu; padre = padre->parent())
            enMenu = qobject_cast<const QMenu *>(padre) != nullptr;
        // Only non-zero contexts count.
        if (const int contexto = objeto->property("HelpContext").toInt(); contexto && !enMenu)
            contextos.insert(contexto);
    }
    // Seven contexts: the four fields, delete, accept and cancel.
    QCOMPARE(contextos, (QSet<int>{150, 151, 152, 154, 155, 1001, 1002}));
    QSet<QString> archivos;
    for (const int contexto : std::as_const(contextos)) {
        // Context to alias, then alias to file; empty if either step finds nothing.
        const QString archivo = alias.value(temas.value(contexto));
        QVERIFY2(!archivo.isEmpty(), qPrintable(QString::number(contexto)));
        QVERIFY2(QFile::exists(QStringLiteral(KORNEXA_HELP_SOURCES "/") + archivo), qPrintable(archivo));
        archivos.insert(archivo);
    }
    // As many distinct files as contexts, so no two contexts share a topic.
    QCOMPARE(archivos.size(), contextos.size());
}

// Topics that explain a rule are one link away from the topic of the control the rule concerns,
// are compiled into the help file and listed in its contents.
void TstMttoConexiones::ruleTopicsAreReachableFromTheirControls_data()
{
    QTest::addColumn<int>("contexto");
    QTest::addColumn<QString>("tema");
    QTest::addColumn<QString>("explica");
    QTest::newRow("name rules from the name") << 151 << "reglas_nombre.html" << "Compa&nbsp;&nbsp;a";
    QTest::newRow("port from the server") << 152 << "servidor_puerto.html" << "servidor:puerto";
    QTest::newRow("group from accept") << 1001 << "quien_guarda.html" << "sudo usermod -aG velora";
    QTest::newRow("group from delete") << 155 << "quien_guarda.html" << "sudo usermod -aG velora";
}

void TstMttoConexiones::ruleTopicsAreReachableFromTheirControls()
{
    QFETCH(int, contexto);
    QFETCH(QString, tema);
    QFETCH(QString, explica);
    const ProyectoAyuda proyecto = LeerProyectoAyuda();
    // The topic file of the control that the rule concerns.
    const QString temaDelControl = proyecto.Alias.value(proyecto.Temas.value(contexto));
    QVERIFY2(!temaDelControl.isEmpty(), qPrintable(QString::number(contexto)));
    // The control's topic links straight to the rule's topic.
    QVERIFY2(LeerTemaAyuda(temaDelControl).contains(QStringLiteral("href=\"") + tema + u'"'),
             qPrintable(temaDelControl + QStringLiteral(" does not link ") + tema));
    // The rule's topic holds the text that explains the rule.
    QVERIFY2(LeerTemaAyuda(tema).contains(explica), qPrintable(tema));
    QVERIFY(proyecto.Archivos.contains(tema));
    QFile contenido(QStringLiteral(KORNEXA_HELP_SOURCES "/Velora.hhc"));
    QVERIFY(contenido.open(QIODevice::ReadOnly));
    // The contents file lists the rule's topic.
    QVERIFY(QString::fromUtf8(contenido.readAll()).contains(QStringLiteral("value=\"") + tema + u'"'));
}

void TstMttoConexiones::enterMovesAndAcceptButtonAccepts()
{
    auto form = Crear();
    form->edtNombre->setText(QStringLiteral("Central"));
    form->cmbxTipoAcceso->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form->cmbxTipoAcceso);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Enter moves focus on like Tab does, and the name is editable in new mode.
    QCOMPARE(QApplication::focusWidget(), form->edtNombre);
    // The disabled server box is skipped.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form->edtDirDatos);
    QVERIFY(FCodigos.isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // On the accept button Enter no longer moves: the next press accepts, ending with 1.
    QCOMPARE(QApplication::focusWidget(), form->btnAceptar);
    QVERIFY(FCodigos.isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(FCodigos, QList<int>{1});
}

// Arriving in the server box by Enter selects its text; when that text is a listed server, the
// box's completion must not keep the next Enter: one Enter, one move.
void TstMttoConexiones::enterLeavesServerBoxHoldingAListedName()
{
    Sembrar({{QStringLiteral("Alfa"), 0, QStringLiteral("CAJA1"), 0, QStringLiteral("C:\\A\\")}});
    auto form = Crear({QStringLiteral("Alfa")});
    // The walk has finished, so CAJA1 is a listed entry before the Enter presses.
    QTRY_VERIFY(!form->BuscandoServidores());
    QVERIFY(form->cmbxNombreServer->FindEntry(QStringLiteral("CAJA1")) >= 0);
    form->actnlstVlr->UpdateActions();
    QVERIFY(form->cmbxNombreServer->isEnabled());
    form->cmbxTipoAcceso->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form->cmbxTipoAcceso);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // the name cannot be edited here
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->cmbxNombreServer));
    QCOMPARE(form->cmbxNombreServer->currentText(), QStringLiteral("CAJA1"));
    // One Enter leaves the box even though its text matches a listed name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->edtDirDatos));
}

void TstMttoConexiones::serversArriveAfterShowKeepingInput_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("escrito");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("texto");
    // Nothing typed: adding to the empty box must not put its first name in it.
    QTest::newRow("remote chosen, nothing typed") << QStringList() << QString() << 1 << QString();
    QTest::newRow("remote chosen, name typed") << QStringList() << QStringLiteral("srv9") << 1 << QStringLiteral("srv9");
    // The list holds CAJA1; the typed caja1 must keep its case, not be completed to the listed
    // name.
    QTest::newRow("typed a listed name in other case") << QStringList() << QStringLiteral("caja1") << 1
                                                        << QStringLiteral("caja1");
    QTest::newRow("local kept") << QStringList() << QString() << 0 << QString();
    QTest::newRow("open mode, stored server") << QStringList{QStringLiteral("Matriz")} << QString() << 1
                                              << QStringLiteral("srv:3050");
    QTest::newRow("open mode, server retyped") << QStringList{QStringLiteral("Matriz")} << QStringLiteral("otro") << 1
                                               << QStringLiteral("otro");
}

void TstMttoConexiones::serversArriveAfterShowKeepingInput()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QString, escrito);
    QFETCH(int, tipo);
    QFETCH(QString, texto);
    Sembrar({{QStringLiteral("Matriz"), 0, QStringLiteral("srv:3050"), 0, QStringLiteral("C:\\M\\")}});
    // Closed before the dialog exists, so its walk is held at the top of the network.
    FPuerta->Abrir(false);
    auto form = Crear(argumentos);
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Waits until the walk has really reached the gate.
    QTRY_COMPARE(FPuerta->Llegaron(), 1);
    QVERIFY(form->BuscandoServidores());
    // No names have arrived while the walk is held.
    QCOMPARE(form->cmbxNombreServer->count(), 0);

    // The user works in the dialog while the walk runs.
    form->cmbxTipoAcceso->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), form->cmbxTipoAcceso);
    // A letter key picks the access type; the check after it confirms the index reached.
    QTest::keyClick(form->cmbxTipoAcceso, tipo == 1 ? Qt::Key_R : Qt::Key_L);
    QCOMPARE(form->cmbxTipoAcceso->currentIndex(), tipo);
    form->actnlstVlr->UpdateActions();
    if (!escrito.isEmpty()) {
        form->cmbxNombreServer->setFocus();
        QTRY_VERIFY(form->cmbxNombreServer->hasFocus());
        // Selecting all first, so typing replaces the stored text rather than adding to it.
        form->cmbxNombreServer->lineEdit()->selectAll();
        QTest::keyClicks(form->cmbxNombreServer->lineEdit(), escrito);
        // Moves the cursor off the end, so keeping its position is a real check.
        QTest::keyClick(form->cmbxNombreServer->lineEdit(), Qt::Key_Left);
    }
    const QString antes = form->cmbxNombreServer->currentText();
    QCOMPARE(antes, texto);
    const int cursor = form->cmbxNombreServer->lineEdit()->cursorPosition();

    // The walk is released and delivers its names into the box.
    FPuerta->Abrir();
    QTRY_VERIFY(!form->BuscandoServidores());
    QCOMPARE(Elementos(form->cmbxNombreServer),
             (QStringList{QStringLiteral("CAJA1"), QStringLiteral("BODEGA"), QStringLiteral("MIEQUIPO")}));
    QCOMPARE(form->cmbxTipoAcceso->currentIndex(), tipo);
    QCOMPARE(form->cmbxNombreServer->currentText(), texto);
    // The arrival of names keeps the type, the text and the cursor position the user left.
    QCOMPARE(form->cmbxNombreServer->lineEdit()->cursorPosition(), cursor);
    form->actnlstVlr->UpdateActions();
    QCOMPARE(form->cmbxNombreServer->currentText(), texto);
    QCOMPARE(form->cmbxNombreServer->isEnabled(), tipo == 1);
}

void TstMttoConexiones::closingDuringTheWalkNeitherWaitsNorCrashes_data()
{
    QTest::addColumn<QString>("como");
    QTest::addColumn<QList<int>>("codigos");
    QTest::newRow("Esc") << QStringLiteral("esc") << QList<int>{0};
    QTest::newRow("Cancelar") << QStringLiteral("cancelar") << QList<int>{0};
    QTest::newRow("accept") << QStringLiteral("aceptar") << QList<int>{1};
    QTest::newRow("frame") << QStringLiteral("frame") << QList<int>();
    QTest::newRow("Esc before the walk begins") << QStringLiteral("esc pronto") << QList<int>{0};
}

void TstMttoConexiones::closingDuringTheWalkNeitherWaitsNorCrashes()
{
    QFETCH(QString, como);
    QFETCH(QList<int>, codigos);
    FPuerta->Abrir(false);
    auto form = Crear();
    // The walk starts with the dialog's creation.
    QVERIFY(form->BuscandoServidores());
    if (como == QLatin1String("esc pronto")) {
        // Closed before the walk went to the network: its thread ends without walking.
        QTest::keyClick(form->edtDirDatos, Qt::Key_Escape);
        QCOMPARE(FCodigos, codigos);
        form.reset();
        QTRY_COMPARE(TBusquedaServidores::HilosActivos(), 0);
        QCOMPARE(FPuerta->Llegaron(), 0);
        return;
    }
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Waits until the walk is held at the gate before closing.
    QTRY_COMPARE(FPuerta->Llegaron(), 1);
    if (como == QLatin1String("esc")) {
        QTest::keyClick(form->edtDirDatos, Qt::Key_Escape);
    } else if (como == QLatin1String("cancelar")) {
        QTest::mouseClick(form->btnCancelar, Qt::LeftButton);
    } else if (como == QLatin1String("aceptar")) {
        form->edtNombre->setText(QStringLiteral("Nueva"));
        form->actnlstVlr->UpdateActions();
        // Run through the button, after an update that enables accept.
        QTest::mouseClick(form->btnAceptar, Qt::LeftButton);
    } else {
        form->close();
    }
    QCOMPARE(FCodigos, codigos);
    // Destroyed with the walk still held: the destroy step does not wait for it.
    QVERIFY(form->BuscandoServidores());
    form.reset();
    // The walk's thread still runs after the dialog is gone.
    QCOMPARE(TBusquedaServidores::HilosActivos(), 1);

    // The walk ends afterwards and its names find no dialog.
    FPuerta->Abrir();
    QTRY_COMPARE_WITH_TIMEOUT(TBusquedaServidores::HilosActivos(), 0, 10000);
    // Delivers the walk's posted results, which must find no dialog, and gives them 20 ms to do
    // harm.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(20);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The QApplication exists before the scaling functions are created, and both exist before
    // QTest runs any slot.
    TvlrEscalamientoFuncs::CrearEscalamientoFuncs();
    TstMttoConexiones test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mttoconexiones.moc"
