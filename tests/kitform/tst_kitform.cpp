/*
 * Qt Test cases for the kit's form scaling through EscalamientoFuncs and TvlrForm, and for its
 * image and icon helpers. Each case installs a TvlrFixedSistemaInfo with
 * TvlrEscalamientoFuncs::SetSistema, so the pixel density, system version and desktop size come
 * from the test and not from the real display. init resets the density to 96 before every case,
 * and cleanupTestCase removes the fixed description. Scaling is checked on DesignedForm, laid out
 * at 96 pixels per inch. Its edit geometry, fonts and layout metrics are expected to grow by
 * ppi/96. Message boxes raised during validation are watched for and closed from a timer.
 */
#include "DialogsSp.h"
#include "EscalamientoFuncsVlr.h"
#include "FormVlr.h"
#include "MessageTexts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Replaces the shared system description with a fixed one that sets only Ppi; the
// EscalamientoFuncs calls in the case then read the display density from it.
void useDisplay(int aPpi)
{
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    sistema->Ppi = aPpi;
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));
}

// A form as a designer would leave it at 96 pixels per inch: placed controls, one with its
// own font, and a panel laid out by a layout.
struct DesignedForm
{
    // Declared first so that the form exists before the children below are created on it.
    TvlrForm form;
    QLineEdit *edit = new QLineEdit(&form);
    QLabel *title = new QLabel(QStringLiteral("Título"), &form);
    QWidget *panel = new QWidget(&form);
    QVBoxLayout *panelLayout = new QVBoxLayout(panel);
    QPushButton *inPanel = new QPushButton(QStringLiteral("Dentro"), panel);

    DesignedForm()
    {
        // These are the design values at 100 %; at 150 % each one is expected times 1.5, for
        // example the edit becomes (15, 30, 150, 33).
        form.resize(200, 100);
        edit->setGeometry(10, 20, 100, 22);
        // The title gets a pixel-sized font of its own, so its scaled size can be checked exactly:
        // 12 becomes 18 at 150 %.
        QFont font = title->font();
        font.setPixelSize(12);
        title->setFont(font);
        title->setGeometry(10, 50, 80, 16);
        panel->setGeometry(120, 10, 70, 60);
        panelLayout->setContentsMargins(4, 6, 8, 10);
        panelLayout->setSpacing(6);
        panelLayout->addWidget(inPanel);
    }
};

} // namespace

class TestKitForm : public QObject
{
    Q_OBJECT

private slots:
    // Windows read their zoom and size from the per-user settings: an empty file of the test's own.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // Both data folders point at the same empty temporary directory, which QTemporaryDir
        // deletes when m_settings is destroyed after the last case.
        qputenv("VELORA_LOCAL_APPDATA", QFile::encodeName(m_settings.path()));
        qputenv("VELORA_COMMON_APPDATA", QFile::encodeName(m_settings.path()));
    }
    // Runs before every case, so a density set by one case does not carry over into the next.
    void init() { useDisplay(96); }
    // Clears the fixed description once all cases have run.
    void cleanupTestCase() { TvlrEscalamientoFuncs::SetSistema(nullptr); }

    void getHeightFont_data();
    void getHeightFont();
    void escalaSistema_data();
    void escalaSistema();

    void formScalesGeometryAndFonts_data();
    void formScalesGeometryAndFonts();
    void msgDialogKeepsAScaleItAlreadyHas();
    void ownedWindowIsNotScaledWithItsOwner();
    void byFormaPrincipalFollowsSystemAndRestoresTag_data();
    void byFormaPrincipalFollowsSystemAndRestoresTag();
    void completionCallbackIsOneShot();
    void escalarDialogoTakesOwnerScale();
    void dpiChangeIsAnsweredWithNothing();
    void esResolucionesPv();
    void esEscalaValidaSilentCases_data();
    void esEscalaValidaSilentCases();
    void esEscalaValidaReportsValueBelowSystem_data();
    void esEscalaValidaReportsValueBelowSystem();
    void imageKeepsProportions();
    void cargarIcono_data();
    void cargarIcono();
    void scaledFormIsKeptOnTheDesktop();

private:
    QTemporaryDir m_settings;
};

void TestKitForm::getHeightFont_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("escala");
    QTest::addColumn<int>("expected");
    for (int ppi : {96, 120, 144}) {
        const QByteArray at = " at " + QByteArray::number(ppi);
        // Each expected height is negative and repeats unchanged for 96, 120 and 144, so the
        // result is expected to depend on the size and escala only, not on the display density.
        QTest::newRow("8 at 100" + at) << ppi << 8 << 100 << -11;
        QTest::newRow("8 at 125" + at) << ppi << 8 << 125 << -14;
        QTest::newRow("8 at 150" + at) << ppi << 8 << 150 << -17;
        QTest::newRow("10 at 100" + at) << ppi << 10 << 100 << -14;
        QTest::newRow("9 at 100 rounds half to even" + at) << ppi << 9 << 100 << -12;
    }
}

void TestKitForm::getHeightFont()
{
    QFETCH(int, ppi);
    QFETCH(int, size);
    QFETCH(int, escala);
    QFETCH(int, expected);
    useDisplay(ppi);
    QCOMPARE(EscalamientoFuncs->GetHeightFont(size, escala), expected);
}

void TestKitForm::escalaSistema_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("expected");
    QTest::addColumn<double>("monitor");
    QTest::newRow("96") << 96 << 100 << 1.0;
    QTest::newRow("120") << 120 << 125 << 1.25;
    QTest::newRow("144") << 144 << 150 << 1.5;
    // The system scale stops at 175, while the main-monitor factor stays ppi/96, uncapped: 240 /
    // 96 = 2.5.
    QTest::newRow("192 capped") << 192 << 175 << 2.0;
    QTest::newRow("240 capped") << 240 << 175 << 2.5;
}

void TestKitForm::escalaSistema()
{
    QFETCH(int, ppi);
    QFETCH(int, expected);
    QFETCH(double, monitor);
    useDisplay(ppi);
    QCOMPARE(EscalamientoFuncs->GetEscalaSistema(), expected);
    QCOMPARE(EscalamientoFuncs->GetEscalaMonitorPrincipal(), monitor);
}

void TestKitForm::formScalesGeometryAndFonts_data()
{
    QTest::addColumn<int>("escala");
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QRect>("edit");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("titlePixels");
    QTest::addColumn<QMargins>("panelMargins");
    QTest::addColumn<int>("panelSpacing");
    QTest::newRow("100 %") << 100 << 96 << QRect(10, 20, 100, 22) << QSize(200, 100) << 12
                           << QMargins(4, 6, 8, 10) << 6;
    QTest::newRow("150 %") << 150 << 144 << QRect(15, 30, 150, 33) << QSize(300, 150) << 18
                           << QMargins(6, 9, 12, 15) << 9;
    // At 125 % the expected values round halves to even: x 10 → 12.5 → 12, height 22 → 27.5 → 28,
    // top margin 6 → 7.5 → 8, bottom margin 10 → 12.5 → 12.
    QTest::newRow("125 %") << 125 << 120 << QRect(12, 25, 125, 28) << QSize(250, 125) << 15
                           << QMargins(5, 8, 10, 12) << 8;
}

void TestKitForm::formScalesGeometryAndFonts()
{
    QFETCH(int, escala);
    QFETCH(int, ppi);
    QFETCH(QRect, edit);
    QFETCH(QSize, client);
    QFETCH(int, titlePixels);
    QFETCH(QMargins, panelMargins);
    QFETCH(int, panelSpacing);

    DesignedForm designed;
    const int formPixelsBefore = designed.form.font().pixelSize();
    // The scale in percent is expected to become ppi = 96 × escala / 100, for example 150 → 144.
    EscalamientoFuncs->EscalarMsgDialog(&designed.form, escala);

    QCOMPARE(designed.form.PixelsPerInch(), ppi);
    // ScaleFactor is compared as a float ratio, so 120 gives 1.25.
    QCOMPARE(designed.form.ScaleFactor(), float(ppi) / 96.0f);
    QCOMPARE(designed.edit->geometry(), edit);
    QCOMPARE(designed.form.size(), client);
    QCOMPARE(designed.title->font().pixelSize(), titlePixels);
    QCOMPARE(designed.panelLayout->contentsMargins(), panelMargins);
    QCOMPARE(designed.panelLayout->spacing(), panelSpacing);
    // At 100 % the form's own font must be left alone; at other scales only a positive pixel size
    // is required.
    if (escala == 100)
        QCOMPARE(designed.form.font().pixelSize(), formPixelsBefore);
    else
        QVERIFY(designed.form.font().pixelSize() > 0);
}

void TestKitForm::msgDialogKeepsAScaleItAlreadyHas()
{
    DesignedForm designed;
    // The form already carries 120 ppi. Asking for 125 % must leave both its density and the edit
    // unchanged. Asking for 100 % must still bring back the design rect.
    designed.form.ScaleForPPI(120);
    const QRect before = designed.edit->geometry();
    EscalamientoFuncs->EscalarMsgDialog(&designed.form, 125);
    QCOMPARE(designed.form.PixelsPerInch(), 120);
    QCOMPARE(designed.edit->geometry(), before);
    // Back to 100 % brings the design geometry back.
    EscalamientoFuncs->EscalarMsgDialog(&designed.form, 100);
    QCOMPARE(designed.edit->geometry(), QRect(10, 20, 100, 22));
}

void TestKitForm::ownedWindowIsNotScaledWithItsOwner()
{
    DesignedForm designed;
    // A TvlrForm whose parent is the designed form. When the owner is scaled to 144, its edit,
    // layout margins and 96 ppi are all expected to stay as designed.
    TvlrForm owned(&designed.form);
    auto *ownedEdit = new QLineEdit(&owned);
    ownedEdit->setGeometry(10, 20, 100, 22);
    // Created without a parent and set on holder afterwards, so the check covers layouts attached
    // after construction too.
    auto *ownedLayout = new QVBoxLayout;
    ownedLayout->setContentsMargins(4, 4, 4, 4);
    auto *holder = new QWidget(&owned);
    holder->setLayout(ownedLayout);
    designed.form.ScaleForPPI(144);
    QCOMPARE(designed.edit->geometry(), QRect(15, 30, 150, 33));
    QCOMPARE(ownedEdit->geometry(), QRect(10, 20, 100, 22));
    QCOMPARE(ownedLayout->contentsMargins(), QMargins(4, 4, 4, 4));
    QCOMPARE(owned.PixelsPerInch(), 96);
}

void TestKitForm::byFormaPrincipalFollowsSystemAndRestoresTag_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("formPpi");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("fontPixels"); // the 8-point height at the new scale; 0: fonts untouched
    QTest::newRow("96 stays") << 96 << 96 << QSize(200, 100) << 0;
    QTest::newRow("120") << 120 << 120 << QSize(250, 125) << 14;
    QTest::newRow("144") << 144 << 144 << QSize(300, 150) << 17;
    // 240 ppi is capped to 175 %, which is 96 × 1.75 = 168 ppi; the 200×100 design becomes 350×175
    // and the font becomes 19 pixels.
    QTest::newRow("240 capped to 175 %") << 240 << 168 << QSize(350, 175) << 19;
}

void TestKitForm::byFormaPrincipalFollowsSystemAndRestoresTag()
{
    QFETCH(int, ppi);
    QFETCH(int, formPpi);
    QFETCH(QSize, client);
    QFETCH(int, fontPixels);
    useDisplay(ppi);
    DesignedForm designed;
    // A tag set before the run must read the same afterwards, whatever the scaling does with it
    // along the way.
    designed.form.SetTag(41);
    EscalamientoFuncs->EscalarFormaByFormaPrincipal(&designed.form);
    QCOMPARE(designed.form.Tag(), 41);
    QCOMPARE(designed.form.PixelsPerInch(), formPpi);
    // The design size is kept: only the rescale changes it.
    QCOMPARE(designed.form.size(), client);
    // The controls' fonts are brought to the 8-point height of the new scale.
    if (fontPixels != 0)
        QCOMPARE(designed.edit->font().pixelSize(), fontPixels);
}

void TestKitForm::completionCallbackIsOneShot()
{
    useDisplay(144);
    DesignedForm designed;
    int calls = 0;
    QWidget *seen = nullptr;
    // The callback is expected to run exactly once, with the scaled form as its argument.
    EscalamientoFuncs->EscalarForma(&designed.form, [&](QWidget *aSender) {
        ++calls;
        seen = aSender;
    });
    QCOMPARE(calls, 1);
    QCOMPARE(seen, &designed.form);
    // A later run that passes no callback must not call the earlier one again, so the callback is
    // not kept between runs.
    EscalamientoFuncs->EscalarForma(&designed.form);
    QCOMPARE(calls, 1);
    // The main-window run restores the tag through its own callback, not the old one.
    designed.form.SetTag(7);
    EscalamientoFuncs->EscalarFormaByFormaPrincipal(&designed.form);
    QCOMPARE(calls, 1);
    QCOMPARE(designed.form.Tag(), 7);
}

void TestKitForm::escalarDialogoTakesOwnerScale()
{
    useDisplay(96);
    TvlrForm owner;
    // The owner is at 144 while the system is at 96, so the result shows which of the two the
    // dialog followed.
    owner.ScaleForPPI(144);
    TvlrForm dialog(&owner);
    dialog.resize(100, 50);
    int calls = 0;
    EscalamientoFuncs->EscalarDialogo(&dialog, [&](QWidget *) { ++calls; }, false);
    QCOMPARE(dialog.PixelsPerInch(), 144);
    QCOMPARE(calls, 1);

    // Asked to follow the main window, it takes the system's scale instead.
    TvlrForm second(&owner);
    second.SetTag(3);
    // With the last argument true the dialog takes the system's 96 and not the owner's 144; its
    // tag is expected to survive.
    EscalamientoFuncs->EscalarDialogo(&second, nullptr, true);
    QCOMPARE(second.PixelsPerInch(), 96);
    QCOMPARE(second.Tag(), 3);

    // No owner form: the main window's zoom, which at 96 leaves the dialog as it is.
    TvlrForm alone(qApp);
    alone.resize(120, 60);
    EscalamientoFuncs->EscalarDialogo(&alone, nullptr, false);
    QCOMPARE(alone.PixelsPerInch(), 96);
    // Both the density and the 120×60 size are expected to stay unchanged.
    QCOMPARE(alone.size(), QSize(120, 60));
}

void TestKitForm::dpiChangeIsAnsweredWithNothing()
{
    DesignedForm designed;
    designed.form.ScaleForPPI(120);
    // Both the handler's return of 0 and a screen-change event must leave the scale set by
    // ScaleForPPI; at 120 the edit stays at (12, 25, 125, 28).
    QCOMPARE(designed.form.WMDpiChanged(), 0);
    QEvent screenChange(QEvent::ScreenChangeInternal);
    QApplication::sendEvent(&designed.form, &screenChange);
    QCOMPARE(designed.form.PixelsPerInch(), 120);
    QCOMPARE(designed.edit->geometry(), QRect(12, 25, 125, 28));
}

void TestKitForm::esResolucionesPv()
{
    QVERIFY(!EscalamientoFuncs->EsResolucionesPv(QStringLiteral("TMttoConexionesFrm")));
    QVERIFY(!EscalamientoFuncs->EsResolucionesPv(QStringLiteral("TvlrForm")));
    QVERIFY(!EscalamientoFuncs->EsResolucionesPv(QString()));
    // Of these names, only TPuntoVentaFrm is accepted; the all-lowercase spelling is rejected, so
    // the match is case-sensitive, and an empty name is rejected.
    QVERIFY(EscalamientoFuncs->EsResolucionesPv(QStringLiteral("TPuntoVentaFrm")));
    QVERIFY(!EscalamientoFuncs->EsResolucionesPv(QStringLiteral("tpuntoventafrm")));
}

void TestKitForm::esEscalaValidaSilentCases_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("validarSO");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("value");
    // Without the system check, only 100 to 175 are accepted; 99 and 176 are rejected but still
    // stored in value, and text that is not a number leaves -1.
    QTest::newRow("100") << 96 << "100" << false << true << 100;
    QTest::newRow("175") << 96 << "175" << false << true << 175;
    QTest::newRow("99") << 96 << "99" << false << false << 99;
    QTest::newRow("176") << 96 << "176" << false << false << 176;
    QTest::newRow("abc") << 96 << "abc" << false << false << -1;
    QTest::newRow("system check passes anything") << 96 << "20" << true << true << 20;
    // At 216 ppi the system scale is above the 175 cap, so 130 is accepted but stored as 175.
    QTest::newRow("system check caps to 175") << 216 << "130" << true << true << 175;
}

void TestKitForm::esEscalaValidaSilentCases()
{
    QFETCH(int, ppi);
    QFETCH(QString, text);
    QFETCH(bool, validarSO);
    QFETCH(bool, expected);
    QFETCH(int, value);
    useDisplay(ppi);
    bool boxShown = false;
    // While the call runs, a TMessageForm shown as the active modal widget is caught by this 5 ms
    // timer, recorded and closed with mrOk; the test cannot block, and boxShown must stay false.
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
            boxShown = true;
            box->done(mrOk);
        }
    });
    watch.start(5);
    int valid = -1;
    QCOMPARE(EscalamientoFuncs->EsEscalaValida(text, valid, validarSO), expected);
    QCOMPARE(valid, value);
    QVERIFY(!boxShown);
}

void TestKitForm::esEscalaValidaReportsValueBelowSystem_data()
{
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // At 144 ppi the system scale is 150 %, so 125 is below it and is rejected with a message
    // naming 150%.
    QTest::newRow("125 at 144") << 144 << "125"
                                << "No es posible indicar una escala menor a la escala del sistema operativo (150%).";
    // At 216 ppi the system scale goes past the 175 cap, so even 175 is rejected, and the message
    // names the cap instead.
    QTest::newRow("any value at 216")
        << 216 << "175"
        << "No es posible indicar una escala menor a la escala del sistema operativo"
           " o al valor máximo soportado por Velora (175%).";
}

void TestKitForm::esEscalaValidaReportsValueBelowSystem()
{
    QFETCH(int, ppi);
    QFETCH(QString, text);
    QFETCH(QString, message);
    useDisplay(ppi);
    // A known application title is set so the box's caption can be checked; it is reset at the
    // end.
    SetApplicationTitle(QStringLiteral("Kornexa"));
    QString shownMessage;
    QString shownCaption;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
            shownMessage = box->Message->text();
            shownCaption = box->windowTitle();
            box->done(mrOk);
        }
    });
    watch.start(5);
    int valid = 0;
    QVERIFY(!EscalamientoFuncs->EsEscalaValida(text, valid, false));
    QCOMPARE(shownMessage, message);
    QCOMPARE(shownCaption, QStringLiteral("Kornexa"));
    ResetApplicationTitle();
}

void TestKitForm::imageKeepsProportions()
{
    TvlrImage image;
    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    image.resize(48, 48);
    image.SetStretch(true);
    image.SetProportional(true);
    image.SetPicture(wide);
    // A 64×32 picture fitted into 48×48 in proportion is scaled by 48/64 = 0.75 to 48×24 and
    // centred vertically: (48 − 24) / 2 = 12.
    QCOMPARE(image.PictureRect(), QRect(0, 12, 48, 24));
    // AutoSize resizes the widget to the picture's own 64×32.
    image.SetAutoSize(true);
    QCOMPARE(image.size(), QSize(64, 32));
}

void TestKitForm::cargarIcono_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("resource");
    // Versions 6.2 and 10.0 get the kit's message images for error, warning and information.
    // Version 6.1 and the question icon keep the stock system icon.
    QTest::newRow("error, new system") << IDI_HAND << 6 << 2 << "MSG_ERROR";
    QTest::newRow("warning, new system") << IDI_EXCLAMATION << 10 << 0 << "MSG_WARNING";
    QTest::newRow("information, new system") << IDI_ASTERISK << 10 << 0 << "MSG_INFO";
    QTest::newRow("question always stock") << IDI_QUESTION << 10 << 0 << "";
    QTest::newRow("error, old system") << IDI_HAND << 6 << 1 << "";
}

void TestKitForm::cargarIcono()
{
    QFETCH(int, icon);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, resource);
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    sistema->Version = {major, minor};
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));
    TvlrImage image;
    image.resize(48, 48);
    EscalamientoFuncs->CargarIcono(&image, icon);
    // A stock icon is shown at its own size, with auto-size on and stretching off. A kit image is
    // instead stretched in proportion inside the 48×48 box, which keeps its size.
    if (resource.isEmpty()) {
        QCOMPARE(image.Picture(), IconoSistema(icon));
        QVERIFY(image.AutoSize() && !image.Stretch() && !image.Proportional());
        QCOMPARE(image.size(), IconoSistema(icon).deviceIndependentSize().toSize());
    } else {
        QCOMPARE(image.Picture(), ImagenMensaje(resource));
        QVERIFY(!image.AutoSize() && image.Stretch() && image.Proportional());
        QCOMPARE(image.size(), QSize(48, 48));
    }
}

void TestKitForm::scaledFormIsKeptOnTheDesktop()
{
    auto sistema = std::make_unique<TvlrFixedSistemaInfo>();
    sistema->Desktop = QSize(800, 600);
    TvlrEscalamientoFuncs::SetSistema(std::move(sistema));
    TvlrForm form;
    form.setGeometry(-10, 20, 1000, 300);
    // On an 800×600 desktop, the 1000-wide form at x −10 is expected to end at x 0 with width 800,
    // and y 20 becomes 150, which equals (600 − 300) / 2.
    EscalamientoFuncs->EscalarForma(&form);
    QCOMPARE(form.x(), 0);
    QCOMPARE(form.width(), 800);
    QCOMPARE(form.y(), 150);

    // The main-window run keeps the design size and place.
    TvlrForm dialog;
    dialog.setGeometry(-10, 20, 1000, 300);
    EscalamientoFuncs->EscalarFormaByFormaPrincipal(&dialog);
    QCOMPARE(dialog.geometry(), QRect(-10, 20, 1000, 300));
}

// Generates main with a QApplication and runs every private slot in order.
QTEST_MAIN(TestKitForm)
#include "tst_kitform.moc"
