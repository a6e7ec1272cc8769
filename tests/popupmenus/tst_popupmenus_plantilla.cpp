// The menus on the dialogs built from the template: the connection dialog's controls get them, the
// what's-this entry reaches the help viewer, and a dialog still comes up without the resource
// library.
#include "ActionListVlr.h"
#include "ApplicationVlr.h"
#include "AyudaContexto.h"
#include "ButtonVlr.h"
#include "ComputerName.h"
#include "DBComboBoxVlr.h"
#include "DBEditVlr.h"
#include "DialogsSp.h"
#include "DlgTemplateFrm.h"
#include "FakeNetResourceProvider.h"
#include "ImageCollectionVlr.h"
#include "MttoConexionesFrm.h"
#include "NetResourceProvider.h"
#include "PopupMenuVlr.h"
#include "ProcessLauncher.h"
#include "TopLevelWindows.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

namespace {

// Right-clicks the control six pixels in from its left edge at half its height and returns the
// popup that click opened, or null when no popup is active afterwards or it is not a QMenu.
QMenu *RightClick(QWidget *aForm, QWidget *aControl)
{
    // QTest::mouseClick on a window takes a point in that window's coordinates, so the control's
    // point is first mapped into the form.
    const QPoint where = aControl->mapTo(aForm, QPoint(6, aControl->height() / 2));
    QTest::mouseClick(aForm->windowHandle(), Qt::RightButton, Qt::NoModifier, where);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

} // namespace

class TstPopupMenusPlantilla : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialogControlsGetTheMenus_data();
    void dialogControlsGetTheMenus();
    void queEsEstoStartsTheHelpViewer_data();
    void queEsEstoStartsTheHelpViewer();
    void dialogComesUpWithoutTheResourceLibrary();

private:
    std::unique_ptr<TMttoConexionesForm> CrearDialogo();

    // A fresh temporary folder for each test; its "common" and "local" subfolders go to the
    // program through the two environment variables, and resetting it in cleanup removes them.
    std::unique_ptr<QTemporaryDir> FDir;
    // Every message the exception box would have shown, gathered by the hook set in init; tests
    // expect it empty or holding just the library error.
    QStringList FExcepciones;
    // Not an owner: the launcher itself is moved into SetProcessLauncher, so this pointer is good
    // only until cleanup installs nullptr in its place.
    TvlrFakeProcessLauncher *FLauncher = nullptr;
};

// Each hook gets a fake before a test runs: exceptions are recorded instead of shown, the
// termination hook does nothing, launches are only recorded, and the computer name is fixed so
// results don't depend on the machine.
void TstPopupMenusPlantilla::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    qputenv("VELORA_COMMON_APPDATA", FDir->filePath(QStringLiteral("common")).toLocal8Bit());
    qputenv("VELORA_LOCAL_APPDATA", FDir->filePath(QStringLiteral("local")).toLocal8Bit());
    FExcepciones.clear();
    SetExceptionBox([this](const QString &aMessage) { FExcepciones << aMessage; });
    SetTerminador([](int) {});
    auto launcher = std::make_unique<TvlrFakeProcessLauncher>();
    FLauncher = launcher.get();
    SetProcessLauncher(std::move(launcher));
    SetTopLevelWindows(std::make_unique<TvlrFakeTopLevelWindows>());
    SetNetResourceProvider(std::make_unique<TvlrFakeNetResourceProvider>());
    SetComputerNameSource(std::make_unique<TvlrFixedComputerName>(QStringLiteral("MIEQUIPO")));
    // The program's own wiring: the kit's help requests go to the application's help event.
    SetAppHelpRequest([](int aHelpContext, const QString &) { ApplicationHelpCommand(HELP_CONTEXT, aHelpContext); });
}

// Undoes each hook set in init, plus the resource library loader that only the last test sets, so
// no fake carries over into the next test.
void TstPopupMenusPlantilla::cleanup()
{
    SetAppHelpRequest(nullptr);
    SetExceptionBox({});
    SetTerminador({});
    SetProcessLauncher(nullptr);
    SetTopLevelWindows(nullptr);
    SetNetResourceProvider(nullptr);
    SetComputerNameSource(nullptr);
    SetResourceLibraryLoader(nullptr);
    FDir.reset();
}

// The form is shown and activated so right-clicks and key presses reach it, and its action list is
// updated so states such as actnAceptar's enabled flag are current before a test reads them.
std::unique_ptr<TMttoConexionesForm> TstPopupMenusPlantilla::CrearDialogo()
{
    auto form = std::make_unique<TMttoConexionesForm>(QStringList());
    form->show();
    form->activateWindow();
    form->actnlstVlr->UpdateActions();
    return form;
}

void TstPopupMenusPlantilla::dialogControlsGetTheMenus_data()
{
    QTest::addColumn<QString>("control");
    // True for the edit boxes, which get the edit menu; the other controls get only the
    // what's-this menu.
    QTest::addColumn<bool>("editMenu");
    QTest::newRow("name") << "edtNombre" << true;
    QTest::newRow("data folder") << "edtDirDatos" << true;
    QTest::newRow("access type") << "cmbxTipoAcceso" << false;
    QTest::newRow("accept") << "btnAceptar" << false;
    QTest::newRow("cancel") << "btnCancelar" << false;
}

void TstPopupMenusPlantilla::dialogControlsGetTheMenus()
{
    QFETCH(QString, control);
    QFETCH(bool, editMenu);

    auto dialogo = CrearDialogo();
    QVERIFY(QTest::qWaitForWindowActive(dialogo.get()));
    QCOMPARE(FExcepciones, QStringList());
    auto *target = dialogo->findChild<QWidget *>(control);
    QVERIFY(target);
    QMenu *menu = RightClick(dialogo.get(), target);
    QVERIFY(menu);
    if (editMenu) {
        QVERIFY(qobject_cast<TvlrEditPopupMenu *>(menu));
        // The edit menu holds eleven actions, against the what's-this menu's single one.
        QCOMPARE(menu->actions().size(), 11);
    } else {
        QVERIFY(qobject_cast<TvlrQueEsEstoPopupMenu *>(menu));
        QCOMPARE(menu->actions().size(), 1);
    }
    menu->close();
    // The server box, disabled in local mode, has its menu waiting too.
    QVERIFY(qobject_cast<TvlrQueEsEstoPopupMenu *>(dialogo->cmbxNombreServer->PopupMenu()));
}

void TstPopupMenusPlantilla::queEsEstoStartsTheHelpViewer_data()
{
    QTest::addColumn<QString>("control");
    // Each control's help context; edtNombre's what's-this entry is reached through its edit menu,
    // so both menu kinds are covered.
    QTest::addColumn<int>("helpContext");
    QTest::newRow("access type") << "cmbxTipoAcceso" << 150;
    QTest::newRow("name, through the edit menu") << "edtNombre" << 151;
    QTest::newRow("accept") << "btnAceptar" << 1001;
}

void TstPopupMenusPlantilla::queEsEstoStartsTheHelpViewer()
{
    QFETCH(QString, control);
    QFETCH(int, helpContext);

    auto dialogo = CrearDialogo();
    QVERIFY(QTest::qWaitForWindowActive(dialogo.get()));
    QMenu *menu = RightClick(dialogo.get(), dialogo->findChild<QWidget *>(control));
    QVERIFY(menu);
    // The 'q' key picks the what's-this entry in either menu; the request goes through the hook
    // set in init to ApplicationHelpCommand, which must end in exactly one launch of the help
    // viewer.
    QTest::keyClick(menu, 'q');
    const QList<TvlrFakeProcessLauncher::TCall> calls = FLauncher->Calls;
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.front().Program, QStringLiteral("hh.exe"));
    // For the accept button the expected parameters are "-mapid 1001 ms-its:" followed by the
    // application's help file.
    QCOMPARE(calls.front().Parameters, QStringLiteral("-mapid ") + QString::number(helpContext)
                                           + QStringLiteral(" ms-its:") + ApplicationHelpFile());
}

// The library's error is shown in the standard error box; the rest of the creation step still
// runs, and the controls keep no menu.
void TstPopupMenusPlantilla::dialogComesUpWithoutTheResourceLibrary()
{
    // An empty folder, so the resource library is not found there and its loading fails.
    QTemporaryDir vacia;
    QVERIFY(vacia.isValid());
    SetResourceLibraryLoader(std::make_unique<TvlrRccResourceLibraryLoader>(vacia.path()));

    auto plantilla = TDlgTemplateForm::Create();
    QCOMPARE(FExcepciones, QStringList{QStringLiteral("Error al cargar la librería VlrRes.dll")});
    // Help contexts are still assigned although the library failed: 1001 for accept and 1002 for
    // cancel.
    QCOMPARE(plantilla->btnAceptar->HelpContext(), 1001);
    QCOMPARE(plantilla->btnCancelar->HelpContext(), 1002);
    QVERIFY(plantilla->AplicarEscalaVisual());
    QCOMPARE(plantilla->btnAceptar->PopupMenu(), nullptr);
    QVERIFY(!plantilla->findChild<QMenu *>());

    // Cleared so the next comparison shows that the connection dialog's own creation reports the
    // library error again, exactly once.
    FExcepciones.clear();
    auto dialogo = CrearDialogo();
    QCOMPARE(FExcepciones, QStringList{QStringLiteral("Error al cargar la librería VlrRes.dll")});
    // The rest of the dialog's setup still ran: its connections are there, the name box has its
    // help context and the accept action is enabled.
    QVERIFY(dialogo->Conexiones());
    QCOMPARE(dialogo->edtNombre->HelpContext(), 151);
    QVERIFY(dialogo->actnAceptar->isEnabled());
}

QTEST_MAIN(TstPopupMenusPlantilla)
#include "tst_popupmenus_plantilla.moc"
