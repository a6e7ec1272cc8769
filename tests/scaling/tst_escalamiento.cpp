// The scaling service against a real per-user settings file in a temporary folder: the zoom a
// window reads at the common display densities, its size kept at 100 % and restored, the window
// key with the release year and the module's subkey, toolbar layouts of a real QMainWindow, and
// dialogs at 150 % and 200 %.
#include "EscalamientoFuncsVlr.h"
#include "FormVlr.h"
#include "VersionesSis.h"
#include "XmlRegistryVlr.h"

#include <QApplication>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QTextEdit>
#include <QTreeView>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <optional>

namespace {

// The main-window key as it reads with the year segment at 0 and an empty module segment, the
// double backslash, which is what init leaves by resetting EscalamientoAnioVersion and
// ClaveModulo.
const QString kPrincipal = QStringLiteral(R"(\Software\Velora\0\\Ventana principal)");

// Replaces the scaling service's system source with fixed values; the 1920 by 1080 default desktop
// is what the centring checks count on, e.g. a 300 by 150 form centred at (810, 465).
void useDisplay(int aPpi, QSize aDesktop = QSize(1920, 1080))
{
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    sistema->Ppi = aPpi;
    sistema->Desktop = aDesktop;
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));
}

// Writes one integer under the current user's key, creating the key if needed, and checks that the
// flush on closing worked so the scaling code reads the value from the file.
void guardar(const QString &aClave, const QString &aNombre, int aValor)
{
    TxmlRegistry registro;
    registro.SetRootKey(HKEY_CURRENT_USER);
    QVERIFY(registro.OpenKey(aClave, true));
    registro.WriteInteger(aNombre, aValor);
    registro.CloseKey();
    QVERIFY(!registro.LastFlushFailed());
}

// Opens without creating, so a missing key stays missing and the answer is false.
bool existe(const QString &aClave)
{
    TxmlRegistry registro;
    registro.SetRootKey(HKEY_CURRENT_USER);
    return registro.OpenKey(aClave, false);
}

// The stored integer, or nothing when the key or the value is missing.
std::optional<int> leer(const QString &aClave, const QString &aNombre)
{
    TxmlRegistry registro;
    registro.SetRootKey(HKEY_CURRENT_USER);
    if (!registro.OpenKey(aClave, false) || !registro.ValueExists(aNombre))
        return std::nullopt;
    return registro.ReadInteger(aNombre);
}

// A form as a designer leaves it at 96 pixels per inch.
struct DesignedForm
{
    TvlrForm form;
    // Declared after form so it is created once the form exists, as its child; the form owns and
    // deletes it.
    QLineEdit *edit = new QLineEdit(&form);

    // The owner goes to the form itself; dialog tests pass an owner form or qApp here.
    explicit DesignedForm(const QString &aCaption, QObject *aOwner = nullptr)
        : form(aOwner)
    {
        form.setWindowTitle(aCaption);
        // The design size: at 150 % it becomes 300 by 150, at 175 % 350 by 175.
        form.resize(200, 100);
        // At 144 pixels per inch this geometry becomes (15, 30, 150, 33), each value times 1.5.
        edit->setGeometry(10, 20, 100, 22);
    }
};

// Drags a top-dock toolbar by its handle straight up out of its window, which makes it float
// without passing over another dock.
void dragOut(QToolBar *aBarra)
{
    // The grip sits at the toolbar's left end, so the press is four pixels in at half its height.
    const QPoint handle(4, aBarra->height() / 2);
    QPoint at = handle;
    auto send = [aBarra](QEvent::Type aType, QPoint aAt, Qt::MouseButton aButton, Qt::MouseButtons aButtons) {
        // The event carries both the toolbar-local point and its global position.
        QMouseEvent event(aType, QPointF(aAt), QPointF(aBarra->mapToGlobal(aAt)), aButton, aButtons, Qt::NoModifier);
        QApplication::sendEvent(aBarra, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Moves up 20 pixels a step, at most 20 steps or 400 pixels, stopping as soon as the toolbar
    // floats.
    for (int step = 1; step <= 20 && !aBarra->isFloating(); ++step) {
        at = handle + QPoint(0, -step * 20);
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    // Released where the last move ended, so the toolbar is dropped at that floating position.
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Delivers posted events and forces the layout to run so toolbar positions and rows are current
// before a test reads or saves them.
void settle(QMainWindow *aVentana)
{
    QCoreApplication::sendPostedEvents();
    aVentana->layout()->activate();
    QCoreApplication::processEvents();
}

// A main window with toolbars laid out as a user might leave them, in another order than they were
// made: on the top dock one alone on the first row and two side by side on the second, the later
// made one first; one on the left dock and a hidden one at the bottom.
struct MainWindowWithToolbars
{
    TvlrForm form;
    QMainWindow *ventana = new QMainWindow(&form);
    QToolBar *menu = nullptr;
    QToolBar *herramientas = nullptr;
    QToolBar *formato = nullptr;
    QToolBar *dibujo = nullptr;
    QToolBar *oculta = nullptr;
    // Created after every toolbar exists; its index order follows the creation order above, so
    // index 1 is herramientas, as the floating test reads it.
    TvlrBarrasHerramientas *barras = nullptr;

    MainWindowWithToolbars()
    {
        // Captioned with the main-window name, the caption under which windows read the
        // main-window key.
        form.setWindowTitle(TvlrEscalamientoFuncs::ClaveVentanaPrincipal);
        ventana->resize(640, 400);
        ventana->setCentralWidget(new QWidget);
        menu = new QToolBar(QStringLiteral("Menú"), ventana);
        menu->addAction(QStringLiteral("Archivo"));
        menu->addAction(QStringLiteral("Edición"));
        herramientas = new QToolBar(QStringLiteral("Herramientas"), ventana);
        herramientas->addAction(QStringLiteral("Nuevo"));
        formato = new QToolBar(QStringLiteral("Formato"), ventana);
        formato->addAction(QStringLiteral("Negrita"));
        dibujo = new QToolBar(QStringLiteral("Dibujo"), ventana);
        dibujo->addAction(QStringLiteral("Línea"));
        oculta = new QToolBar(QStringLiteral("Oculta"), ventana);
        oculta->addAction(QStringLiteral("Nada"));
        // formato first, then a break, then herramientas and menu: row 0 holds formato alone and
        // row 1 holds herramientas at x 0 with menu after it.
        ventana->addToolBar(Qt::TopToolBarArea, formato);
        ventana->addToolBarBreak(Qt::TopToolBarArea);
        ventana->addToolBar(Qt::TopToolBarArea, herramientas);
        ventana->addToolBar(Qt::TopToolBarArea, menu);
        ventana->addToolBar(Qt::LeftToolBarArea, dibujo);
        ventana->addToolBar(Qt::BottomToolBarArea, oculta);
        // Hidden once docked, so its saved "Visible" is 0 while it keeps the bottom dock.
        oculta->hide();
        barras = new TvlrBarrasHerramientas(&form, ventana);
        ventana->show();
        // Only warned about; a window that was never shown shows up in the later position checks.
        if (!QTest::qWaitForWindowExposed(ventana))
            qWarning("main window not exposed");
        settle(ventana);
    }

    // Each toolbar's data in the manager's order, used to compare a layout before saving with the
    // one restored.
    QList<EscalaVlr::TDatosBarra> datos() const
    {
        QList<EscalaVlr::TDatosBarra> lista;
        for (int n = 0; n < barras->Count(); ++n)
            lista.append(barras->Datos(n));
        return lista;
    }
};

} // namespace

class TestEscalamiento : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Runs once after all tests, dropping the fixed system source that init installs for each.
    void cleanupTestCase() { TvlrEscalamientoFuncs::SetSistema(nullptr); }

    void storedZoom_data();
    void storedZoom();
    void dialogsFollowTheMainWindowKey();
    void mainWindowSizeRoundTrip();
    void restoredSize_data();
    void restoredSize();
    void windowKeyCarriesYearAndModule();
    void toolbarsSavedAndRestored();
    void floatingToolbarIsSavedWithItsWindow();
    void noToolbarManagerSavesNoToolbars();
    void fontRepairAfterRescale_data();
    void fontRepairAfterRescale();
    void dialogAt150And200_data();
    void dialogAt150And200();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Each test starts on a 96 pixels-per-inch display with year 0 and no module, so window keys read
// like kPrincipal.
void TestEscalamiento::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("VELORA_COMMON_APPDATA", QFile::encodeName(m_dir->path() + "/common"));
    qputenv("VELORA_LOCAL_APPDATA", QFile::encodeName(m_dir->path() + "/local"));
    useDisplay(96);
    EscalamientoAnioVersion = 0;
    ClaveModulo.clear();
}

void TestEscalamiento::cleanup()
{
    EscalamientoAnioVersion = 0;
    ClaveModulo.clear();
    m_dir.reset();
}

// The zoom is a percentage turned into pixels per inch as zoom times 96 / 100: 150 gives 144, 125
// gives 120, 175 gives 168. A stored zoom below the display's is raised to it; without a usable
// zoom the display's own scale is used, capped at 168; a stored zoom of 200 still gives 192.
void TestEscalamiento::storedZoom_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("zoom"); // -1: the window has no key; 0: a key without a zoom
    QTest::addColumn<int>("formPpi");
    QTest::addColumn<int>("fontPixels"); // the 8-point height after the font repair; 0: not rescaled
    QTest::newRow("96, no key") << 96 << -1 << 96 << 0;
    QTest::newRow("96, stored 150") << 96 << 150 << 144 << 17;
    QTest::newRow("120, no key") << 120 << -1 << 120 << 14;
    QTest::newRow("120, stored 110 raised to 125") << 120 << 110 << 120 << 14;
    QTest::newRow("120, stored 150") << 120 << 150 << 144 << 17;
    QTest::newRow("144, key without zoom") << 144 << 0 << 144 << 17;
    QTest::newRow("144, negative zoom") << 144 << -5 << 144 << 17;
    QTest::newRow("192, no key, capped") << 192 << -1 << 168 << 19;
    QTest::newRow("216, stored 125 raised to the cap") << 216 << 125 << 168 << 19;
    QTest::newRow("240, no key, capped") << 240 << -1 << 168 << 19;
    QTest::newRow("240, stored 200 above the cap") << 240 << 200 << 192 << 22;
}

void TestEscalamiento::storedZoom()
{
    QFETCH(int, ppi);
    QFETCH(int, zoom);
    QFETCH(int, formPpi);
    QFETCH(int, fontPixels);
    useDisplay(ppi);
    // Each row writes only under this window's own caption.
    const QString clave = QStringLiteral(R"(\Software\Velora\0\\Pólizas)");
    if (zoom == 0)
        guardar(clave, QStringLiteral("Otro"), 1);
    else if (zoom != -1)
        guardar(clave, QStringLiteral("Zoom"), zoom);
    // A zoom kept for another window is not this one's.
    guardar(QStringLiteral(R"(\Software\Velora\0\\Otra ventana)"), QStringLiteral("Zoom"), 175);

    DesignedForm designed(QStringLiteral("Pólizas"));
    // At 96 with no key the form is not rescaled, so the edit keeps the font it was given and
    // fontPixels is 0.
    EscalamientoFuncs->EscalarForma(&designed.form);
    QCOMPARE(designed.form.PixelsPerInch(), formPpi);
    // E.g. 100 pixels at 144 becomes 150, at 168 becomes 175.
    QCOMPARE(designed.edit->geometry().width(), 100 * formPpi / 96);
    if (fontPixels == 0)
        QVERIFY(!designed.edit->testAttribute(Qt::WA_SetFont));
    else
        QCOMPARE(designed.edit->font().pixelSize(), fontPixels);
}

// The main window's stored 150 wins over the dialog's own 125 when scaled by the main window;
// scaled on its own the same dialog gets 120.
void TestEscalamiento::dialogsFollowTheMainWindowKey()
{
    guardar(kPrincipal, QStringLiteral("Zoom"), 150);
    guardar(QStringLiteral(R"(\Software\Velora\0\\Diálogo)"), QStringLiteral("Zoom"), 125);

    DesignedForm byMain(QStringLiteral("Diálogo"));
    byMain.form.SetTag(17);
    EscalamientoFuncs->EscalarFormaByFormaPrincipal(&byMain.form);
    QCOMPARE(byMain.form.PixelsPerInch(), 144);
    QCOMPARE(byMain.form.windowTitle(), QStringLiteral("Diálogo"));
    // The caption and the tag are as they were before the call.
    QCOMPARE(byMain.form.Tag(), 17);
    // Its design size at the new scale, not a stored one.
    QCOMPARE(byMain.form.size(), QSize(300, 150));

    DesignedForm own(QStringLiteral("Diálogo"));
    EscalamientoFuncs->EscalarForma(&own.form);
    QCOMPARE(own.form.PixelsPerInch(), 120);
}

// The size and position are stored before rescaling, divided back to 100 %; the callback is called
// once with a null sender.
void TestEscalamiento::mainWindowSizeRoundTrip()
{
    DesignedForm main(QStringLiteral("Velora"));
    main.form.resize(400, 300);
    main.form.move(30, 40);
    QList<QWidget *> senders;
    EscalamientoFuncs->EscalarFormaPrincipal(&main.form, 150, [&](QWidget *aSender) { senders.append(aSender); });
    QCOMPARE(senders, QList<QWidget *>{nullptr});
    QCOMPARE(main.form.windowTitle(), QStringLiteral("Velora"));
    QCOMPARE(leer(kPrincipal, QStringLiteral("Posición en X")), 30);
    QCOMPARE(leer(kPrincipal, QStringLiteral("Posición en Y")), 40);
    QCOMPARE(leer(kPrincipal, QStringLiteral("Altura")), 300);
    QCOMPARE(leer(kPrincipal, QStringLiteral("Longitud")), 400);
    QCOMPARE(main.form.PixelsPerInch(), 144);
    QCOMPARE(main.form.size(), QSize(600, 450));
    // No settings under its own caption: centred on the desktop.
    QCOMPARE(main.form.pos(), QPoint(660, 315));
    // No font repair on this path.
    QVERIFY(!main.edit->testAttribute(Qt::WA_SetFont));

    // Saved at 150 %, the size is still kept at 100 %.
    main.form.resize(630, 420);
    EscalamientoFuncs->EscalarFormaPrincipal(&main.form, 125, nullptr);
    // 630 by 420 at 150 % is kept as 420 by 280, each divided by 1.5.
    QCOMPARE(leer(kPrincipal, QStringLiteral("Altura")), 280);
    QCOMPARE(leer(kPrincipal, QStringLiteral("Longitud")), 420);
    QCOMPARE(main.form.PixelsPerInch(), 120);

    // A window read under the main-window key gets that size back at its own scale.
    useDisplay(144);
    DesignedForm reader(TvlrEscalamientoFuncs::ClaveVentanaPrincipal);
    reader.form.move(50, 60);
    EscalamientoFuncs->EscalarForma(&reader.form);
    QCOMPARE(reader.form.PixelsPerInch(), 144);
    // The stored 420 by 280 times 1.5 at 144 pixels per inch, while the form keeps the position it
    // was given.
    QCOMPARE(reader.form.size(), QSize(630, 420));
    QCOMPARE(reader.form.pos(), QPoint(50, 60));
}

void TestEscalamiento::restoredSize_data()
{
    QTest::addColumn<QString>("stored"); // none, zoom only, or the size at 100 %
    QTest::addColumn<bool>("scaled");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("centred");
    // Centring happens only when the window has no key; a key with just a zoom already keeps the
    // form where it was put.
    QTest::newRow("no key") << "none" << true << QSize(300, 150) << true;
    // A form not marked as scaled comes out at 450 by 225, 1.5 times the 300 by 150 that the
    // scaled rows get.
    QTest::newRow("no key, form not scaled") << "none" << false << QSize(450, 225) << true;
    QTest::newRow("key without a size") << "zoom only" << true << QSize(300, 150) << false;
    QTest::newRow("key without a size, form not scaled") << "zoom only" << false << QSize(450, 225) << false;
    // The stored 350 by 120 at 100 % times 1.5 gives 525 by 180, whether or not the form was
    // marked as scaled.
    QTest::newRow("stored size") << "size" << true << QSize(525, 180) << false;
    QTest::newRow("stored size, form not scaled") << "size" << false << QSize(525, 180) << false;
}

void TestEscalamiento::restoredSize()
{
    QFETCH(QString, stored);
    QFETCH(bool, scaled);
    QFETCH(QSize, size);
    QFETCH(bool, centred);
    useDisplay(144);
    const QString clave = QStringLiteral(R"(\Software\Velora\0\\Catálogo)");
    if (stored == "zoom only") {
        guardar(clave, QStringLiteral("Zoom"), 150);
    } else if (stored == "size") {
        guardar(clave, QStringLiteral("Longitud"), 350);
        guardar(clave, QStringLiteral("Altura"), 120);
    }
    DesignedForm designed(QStringLiteral("Catálogo"));
    designed.form.SetScaled(scaled);
    designed.form.move(40, 50);
    EscalamientoFuncs->EscalarForma(&designed.form);
    QCOMPARE(designed.form.PixelsPerInch(), 144);
    QCOMPARE(designed.form.size(), size);
    // With no key and a scaled form, (1920 - 300) / 2 = 810 and (1080 - 150) / 2 = 465.
    const QPoint centre((1920 - size.width()) / 2, (1080 - size.height()) / 2);
    QCOMPARE(designed.form.pos(), centred ? centre : QPoint(40, 50));
}

void TestEscalamiento::windowKeyCarriesYearAndModule()
{
    QCOMPARE(TvlrEscalamientoFuncs::ClaveVentana(QStringLiteral("Conexiones")),
             QStringLiteral(R"(\Software\Velora\0\\Conexiones)"));

    // Loading the versions sets the year that the window keys carry in place of 0.
    CargarVersiones();
    QCOMPARE(EscalamientoAnioVersion, 2026);
    QCOMPARE(TvlrEscalamientoFuncs::ClaveVentana(QStringLiteral("Conexiones")),
             QStringLiteral(R"(\Software\Velora\2026\\Conexiones)"));
    DesignedForm main(QStringLiteral("Velora"));
    EscalamientoFuncs->EscalarFormaPrincipal(&main.form, 100, nullptr);
    // 200 is the design width, stored at 100 % under the year's key.
    QCOMPARE(leer(QStringLiteral(R"(\Software\Velora\2026\\Ventana principal)"), QStringLiteral("Longitud")), 200);
    QVERIFY(!existe(kPrincipal));
    // The empty module segment is dropped when the path is mapped.
    QVERIFY(existe(QStringLiteral(R"(\Software\Velora\2026\Ventana principal)")));
    // The settings file keeps each segment as an element: the number wrapped in underscores and
    // spaces turned into underscores.
    QFile file(m_dir->path() + "/local/Velora/ProgramData.xml");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains("<Velora>") && text.contains("<_2026_>") && text.contains("<Ventana_principal>"),
             qPrintable(text));

    // With a module the empty segment is filled in, and a zoom stored there (125) gives 120 pixels
    // per inch.
    ClaveModulo = QStringLiteral("Contabilidad");
    QCOMPARE(TvlrEscalamientoFuncs::ClaveVentana(QStringLiteral("Pólizas")),
             QStringLiteral(R"(\Software\Velora\2026\Contabilidad\Pólizas)"));
    guardar(QStringLiteral(R"(\Software\Velora\2026\Contabilidad\Pólizas)"), QStringLiteral("Zoom"), 125);
    DesignedForm polizas(QStringLiteral("Pólizas"));
    EscalamientoFuncs->EscalarForma(&polizas.form);
    QCOMPARE(polizas.form.PixelsPerInch(), 120);
}

void TestEscalamiento::toolbarsSavedAndRestored()
{
    MainWindowWithToolbars main;
    const QList<EscalaVlr::TDatosBarra> before = main.datos();
    EscalamientoFuncs->EscalarFormaPrincipal(&main.form, 100, nullptr);

    // The first two toolbars get named subkeys and the others are numbered from 2 by index; with
    // five toolbars no "Barra 5" exists.
    const QString menu = kPrincipal + QStringLiteral(R"(\Barra de menús)");
    const QString herramientas = kPrincipal + QStringLiteral(R"(\Barra de herramientas)");
    const QString formato = kPrincipal + QStringLiteral(R"(\Barra 2)");
    const QString dibujo = kPrincipal + QStringLiteral(R"(\Barra 3)");
    const QString oculta = kPrincipal + QStringLiteral(R"(\Barra 4)");
    // "Estilo actual" is 2 on the top dock, 1 on the left, 4 at the bottom and 0 when floating, as
    // these checks and the floating test show.
    QCOMPARE(leer(menu, "Estilo actual"), 2);
    QCOMPARE(leer(menu, "Estilo"), 2);
    QCOMPARE(leer(menu, "Renglón"), 1);
    QCOMPARE(leer(menu, "Una en renglón"), 0);
    // Menu follows herramientas on the second row, so its x is herramientas' width and its y
    // formato's height.
    QCOMPARE(leer(menu, "Posición en X"), main.herramientas->width());
    QCOMPARE(leer(menu, "Posición en Y"), main.formato->height());
    QCOMPARE(leer(menu, "Visible"), 1);
    QCOMPARE(leer(menu, "Flotante en X"), 0);
    QCOMPARE(leer(menu, "Longitud flotante"), 0);
    QCOMPARE(leer(herramientas, "Renglón"), 1);
    QCOMPARE(leer(herramientas, "Posición en X"), 0);
    QCOMPARE(leer(herramientas, "Una en renglón"), 0);
    QCOMPARE(leer(formato, "Renglón"), 0);
    QCOMPARE(leer(formato, "Una en renglón"), 1);
    QCOMPARE(leer(formato, "Posición en X"), 0);
    QCOMPARE(leer(formato, "Posición en Y"), 0);
    QCOMPARE(leer(dibujo, "Estilo actual"), 1);
    QCOMPARE(leer(dibujo, "Renglón"), 0);
    QCOMPARE(leer(dibujo, "Una en renglón"), 1);
    QCOMPARE(leer(oculta, "Estilo actual"), 4);
    QCOMPARE(leer(oculta, "Visible"), 0);
    QVERIFY(!existe(kPrincipal + QStringLiteral(R"(\Barra 5)")));

    // Everything moved to one row of the right dock and shown, then the stored layout read back.
    for (QToolBar *barra : main.barras->Barras()) {
        main.ventana->removeToolBar(barra);
        main.ventana->addToolBar(Qt::RightToolBarArea, barra);
        barra->show();
    }
    settle(main.ventana);
    QCOMPARE(main.ventana->toolBarArea(main.menu), Qt::RightToolBarArea);
    EscalamientoFuncs->RestaurarHerramientas(&main.form);
    settle(main.ventana);
    QCOMPARE(main.ventana->toolBarArea(main.menu), Qt::TopToolBarArea);
    QCOMPARE(main.ventana->toolBarArea(main.dibujo), Qt::LeftToolBarArea);
    QCOMPARE(main.ventana->toolBarArea(main.oculta), Qt::BottomToolBarArea);
    QVERIFY(main.ventana->toolBarBreak(main.herramientas));
    QVERIFY(!main.ventana->toolBarBreak(main.menu));
    QVERIFY(main.oculta->isHidden());
    QVERIFY(main.formato->y() < main.herramientas->y());
    QVERIFY(main.menu->x() > main.herramientas->x());
    const QList<EscalaVlr::TDatosBarra> after = main.datos();
    // Each visible toolbar's data after the restore matches its data before saving.
    for (int n = 0; n < before.size(); ++n) {
        if (!before[n].Visible)
            continue; // a hidden toolbar keeps no place of its own
        QCOMPARE(after[n], before[n]);
    }
}

void TestEscalamiento::floatingToolbarIsSavedWithItsWindow()
{
    MainWindowWithToolbars main;
    dragOut(main.herramientas);
    QVERIFY(main.herramientas->isFloating());
    settle(main.ventana);
    const QRect flotante = main.herramientas->geometry();
    EscalamientoFuncs->EscalarFormaPrincipal(&main.form, 100, nullptr);
    const QString herramientas = kPrincipal + QStringLiteral(R"(\Barra de herramientas)");
    // Floating makes "Estilo actual" 0 while "Estilo" keeps 2, the dock it came from, and the
    // floating window's geometry is stored.
    QCOMPARE(leer(herramientas, "Estilo actual"), 0);
    QCOMPARE(leer(herramientas, "Estilo"), 2);
    QCOMPARE(leer(herramientas, "Flotante en X"), flotante.x());
    QCOMPARE(leer(herramientas, "Flotante en Y"), flotante.y());
    QCOMPARE(leer(herramientas, "Longitud flotante"), flotante.width());
    QCOMPARE(leer(herramientas, "Altura flotante"), flotante.height());
    // The menu bar now has its row to itself.
    QCOMPARE(leer(kPrincipal + QStringLiteral(R"(\Barra de menús)"), "Una en renglón"), 1);

    // Restored, it goes back to its dock and still reports its floating window.
    EscalamientoFuncs->RestaurarHerramientas(&main.form);
    settle(main.ventana);
    QVERIFY(!main.herramientas->isFloating());
    QCOMPARE(main.ventana->toolBarArea(main.herramientas), Qt::TopToolBarArea);
    // Index 1 is herramientas; after docking it reports the top dock and still the floating
    // rectangle recorded before saving.
    const EscalaVlr::TDatosBarra datos = main.barras->Datos(1);
    QCOMPARE(datos.EstiloActual, int(EscalaVlr::dsTop));
    QCOMPARE(QRect(datos.FlotanteX, datos.FlotanteY, datos.LongitudFlotante, datos.AlturaFlotante), flotante);
}

// Without a TvlrBarrasHerramientas on the form, only the window's own values are written and no
// toolbar subkeys.
void TestEscalamiento::noToolbarManagerSavesNoToolbars()
{
    // A main window whose form has no toolbar manager keeps its size only.
    TvlrForm form;
    auto *ventana = new QMainWindow(&form);
    ventana->addToolBar(QStringLiteral("Sin administrador"));
    form.resize(200, 100);
    EscalamientoFuncs->EscalarFormaPrincipal(&form, 100, nullptr);
    QCOMPARE(leer(kPrincipal, QStringLiteral("Longitud")), 200);
    QVERIFY(!existe(kPrincipal + QStringLiteral(R"(\Barra de menús)")));
}

void TestEscalamiento::fontRepairAfterRescale_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("fontPixels"); // 0: no font of its own
    // At 150 %: 8 points are 17 pixels and 10 points 21.
    QTest::newRow("label keeps the rescaled font") << "label" << 30;
    QTest::newRow("tree view, 10 points") << "tree" << 21;
    // The rich-text edit and the shape get no font; the panel gets none either, only the edit it
    // holds gets 17.
    QTest::newRow("rich-text edit, zoomed instead") << "rich" << 0;
    QTest::newRow("shape, no font") << "shape" << 0;
    QTest::newRow("edit, 8 points") << "edit" << 17;
    QTest::newRow("editable combo box, 8 points") << "combo" << 17;
    QTest::newRow("panel holding controls") << "panel" << 0;
}

// A form drawn at 96 pixels per inch, shown on a display at 150 %.
void TestEscalamiento::fontRepairAfterRescale()
{
    QFETCH(QString, control);
    QFETCH(int, fontPixels);
    useDisplay(144);
    TvlrForm form;
    form.setWindowTitle(QStringLiteral("Fuentes"));
    form.resize(400, 300);
    auto *label = new QLabel(QStringLiteral("Nombre"), &form);
    QFont labelFont = label->font();
    labelFont.setPixelSize(20);
    label->setFont(labelFont);
    auto *tree = new QTreeView(&form);
    auto *rich = new QTextEdit(&form);
    auto *shape = new QFrame(&form);
    shape->setFrameShape(QFrame::Box);
    shape->setLineWidth(3);
    auto *panel = new QWidget(&form);
    auto *edit = new QLineEdit(panel);
    auto *combo = new QComboBox(&form);
    combo->setEditable(true);
    // Maps each row's name to its control so one form serves every row.
    const QMap<QString, QWidget *> controls = {{"label", label}, {"tree", tree},   {"rich", rich},  {"shape", shape},
                                               {"edit", edit},   {"combo", combo}, {"panel", panel}};

    EscalamientoFuncs->EscalarForma(&form);
    QCOMPARE(form.PixelsPerInch(), 144);
    QWidget *widget = controls.value(control);
    if (fontPixels == 0)
        QVERIFY(!widget->testAttribute(Qt::WA_SetFont));
    else
        QCOMPARE(widget->font().pixelSize(), fontPixels);
    // The rich-text edit shows its text at the form's scale; a shape's outline is the one-pixel
    // line that a pen of width 0 draws.
    QCOMPARE(rich->property("Zoom").toInt(), 150);
    // A line width of 3 before scaling ends as 1.
    QCOMPARE(shape->lineWidth(), 1);
}

void TestEscalamiento::dialogAt150And200_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("ownerPpi"); // 0: no owner form
    QTest::addColumn<bool>("byMainWindow");
    QTest::addColumn<int>("mainZoom"); // stored under the main-window key; 0: none
    QTest::addColumn<int>("dialogPpi");
    QTest::addColumn<QRect>("edit");
    QTest::addColumn<int>("fontPixels"); // 0: fonts left to the rescale
    // With an owner the dialog takes the owner's pixels per inch and its fonts are left to the
    // rescale; without one it takes the display's or the main window's stored zoom, and
    // byMainWindow makes the main window's 150 win over an owner at 192.
    QTest::newRow("owner at 150 %") << 96 << 144 << false << 0 << 144 << QRect(15, 30, 150, 33) << 0;
    QTest::newRow("owner at 200 %") << 96 << 192 << false << 0 << 192 << QRect(20, 40, 200, 44) << 0;
    QTest::newRow("no owner, system at 150 %") << 144 << 0 << false << 0 << 144 << QRect(15, 30, 150, 33) << 17;
    QTest::newRow("no owner, main window at 200 %")
        << 96 << 0 << false << 200 << 192 << QRect(20, 40, 200, 44) << 22;
    QTest::newRow("main window's zoom over the owner's, 150 %")
        << 96 << 192 << true << 150 << 144 << QRect(15, 30, 150, 33) << 17;
    // 192 on the display is capped at 168, i.e. 175 %, with the 8-point font at 19 pixels.
    QTest::newRow("system at 200 % capped to 175 %")
        << 192 << 0 << false << 0 << 168 << QRect(18, 35, 175, 38) << 19;
}

void TestEscalamiento::dialogAt150And200()
{
    QFETCH(int, ppi);
    QFETCH(int, ownerPpi);
    QFETCH(bool, byMainWindow);
    QFETCH(int, mainZoom);
    QFETCH(int, dialogPpi);
    QFETCH(QRect, edit);
    QFETCH(int, fontPixels);
    useDisplay(ppi);
    if (mainZoom != 0)
        guardar(kPrincipal, QStringLiteral("Zoom"), mainZoom);
    TvlrForm owner;
    if (ownerPpi != 0)
        owner.ScaleForPPI(ownerPpi);
    // The owner form when the row has one, otherwise qApp.
    DesignedForm dialog(QStringLiteral("Diálogo"), ownerPpi != 0 ? static_cast<QObject *>(&owner) : qApp);
    dialog.form.SetTag(5);
    QList<QWidget *> senders;
    EscalamientoFuncs->EscalarDialogo(
        &dialog.form, [&](QWidget *aSender) { senders.append(aSender); }, byMainWindow);
    // Unlike the main-window path, the callback receives the dialog itself as sender.
    QCOMPARE(senders, QList<QWidget *>{&dialog.form});
    QCOMPARE(dialog.form.PixelsPerInch(), dialogPpi);
    QCOMPARE(dialog.edit->geometry(), edit);
    // E.g. at 168 pixels per inch, 200 by 100 becomes 350 by 175.
    QCOMPARE(dialog.form.size(), QSize(200 * dialogPpi / 96, 100 * dialogPpi / 96));
    QCOMPARE(dialog.form.Tag(), 5);
    if (fontPixels == 0)
        QVERIFY(!dialog.edit->testAttribute(Qt::WA_SetFont));
    else
        QCOMPARE(dialog.edit->font().pixelSize(), fontPixels);
}

QTEST_MAIN(TestEscalamiento)
#include "tst_escalamiento.moc"
