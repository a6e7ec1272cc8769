// The kit's style hooks: under the hooking style the kit's edits are painted in the kit's colours
// whatever their own palette says, other edits are left alone, and date pickers follow their frame.
#include "DBEditVlr.h"
#include "EditVlr.h"
#include "RegisterStyleHookColorsVlr.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

// Stand-ins with the class names of controls a suite form may hold.
class TwwDBDateTimePicker : public QDateTimeEdit
{
    Q_OBJECT
    Q_PROPERTY(bool FrameEnabled MEMBER FrameEnabled)
    Q_PROPERTY(int BorderStyle MEMBER BorderStyle)

public:
    using QDateTimeEdit::QDateTimeEdit;
    // The MEMBER properties make both fields readable by name through QObject::property, without
    // knowing this class.
    bool FrameEnabled = false;
    int BorderStyle = 1;
};

class TwwDBLookupCombo : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;
};

// A subclass of the kit's edit, used to check that the hook also covers derived classes.
class TvlrEditDerivado : public TvlrEdit
{
    Q_OBJECT

public:
    using TvlrEdit::TvlrEdit;
};

namespace {

// The colour a little right of the box's middle, where no text and no button is.
QColor Fondo(QWidget *aBox)
{
    // grab() renders the widget into a pixmap. The sampled column is in integer arithmetic: 160 ×
    // 3 / 5 = 96.
    const QImage image = aBox->grab().toImage();
    return image.pixelColor(image.width() * 3 / 5, image.height() / 2);
}

// A palette of the box's own that the hook must override.
void PintarPropio(QWidget *aBox)
{
    QPalette palette = aBox->palette();
    palette.setColor(QPalette::Base, Qt::magenta);
    aBox->setPalette(palette);
}

} // namespace

class TstStyleHooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editColours_data();
    void editColours();
    void dateTimePickerFollowsItsFrame_data();
    void dateTimePickerFollowsItsFrame();
};

void TstStyleHooks::initTestCase()
{
    // The Base and Button colours must differ, or the rows expecting "window" and "button" could
    // not be told apart.
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    QVERIFY(window != buttonFace);

    // Registering twice must keep the same style object. The second call neither replaces nor
    // wraps the first.
    RegistrarStyleHooksVlr();
    QStyle *style = QApplication::style();
    QVERIFY(qobject_cast<TvlrStyleHooksStyle *>(style));
    RegistrarStyleHooksVlr();
    QCOMPARE(QApplication::style(), style);
}

void TstStyleHooks::editColours_data()
{
    QTest::addColumn<QString>("clase");
    QTest::addColumn<bool>("habilitado");
    QTest::addColumn<bool>("noEditable");
    QTest::addColumn<QString>("color");   // "window", "button" or "own"

    // Rules from the rows. An enabled, editable kit edit, derived ones included, gets the
    // palette's Base colour. A disabled or NoEditable kit edit gets the Button colour. A plain
    // QLineEdit keeps its own magenta. The lookup combo ignores its dynamic NoEditable but turns
    // to the Button colour when disabled.
    QTest::newRow("typed edit") << "TvlrEdit" << true << false << "window";
    QTest::newRow("typed edit disabled") << "TvlrEdit" << false << false << "button";
    QTest::newRow("typed edit not editable") << "TvlrEdit" << true << true << "button";
    QTest::newRow("derived edit") << "TvlrEditDerivado" << true << true << "button";
    QTest::newRow("data-aware edit") << "TvlrDBEdit" << true << false << "window";
    QTest::newRow("data-aware edit not editable") << "TvlrDBEdit" << true << true << "button";
    QTest::newRow("data-aware edit disabled") << "TvlrDBEdit" << false << false << "button";
    QTest::newRow("plain edit") << "QLineEdit" << true << false << "own";
    QTest::newRow("plain edit disabled") << "QLineEdit" << false << false << "own";
    QTest::newRow("lookup combo, a dynamic NoEditable") << "TwwDBLookupCombo" << true << true << "window";
    QTest::newRow("lookup combo disabled") << "TwwDBLookupCombo" << false << false << "button";
}

void TstStyleHooks::editColours()
{
    QFETCH(QString, clase);
    QFETCH(bool, habilitado);
    QFETCH(bool, noEditable);
    QFETCH(QString, color);

    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    QWidget *box = nullptr;
    if (clase == "TvlrEdit")
        box = new TvlrEdit(&form);
    else if (clase == "TvlrEditDerivado")
        box = new TvlrEditDerivado(&form);
    else if (clase == "TvlrDBEdit")
        box = new TvlrDBEdit(&form);
    else if (clase == "QLineEdit")
        box = new QLineEdit(&form);
    else {
        auto *combo = new TwwDBLookupCombo(&form);
        combo->setEditable(true);
        box = combo;
    }
    layout->addWidget(box);
    box->setMinimumWidth(160);
    if (noEditable) {
        // The kit's edits publish it; the lookup stand-in only carries a dynamic property.
        box->setProperty("NoEditable", true);
    }
    PintarPropio(box);
    box->setEnabled(habilitado);
    form.show();
    // The box is sampled only after the window is exposed, so grab() shows the painting done under
    // the style.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QColor expected = color == "window" ? QApplication::palette().color(QPalette::Base)
        : color == "button"                   ? QApplication::palette().color(QPalette::Button)
                                              : QColor(Qt::magenta);
    QCOMPARE(Fondo(box), expected);
}

void TstStyleHooks::dateTimePickerFollowsItsFrame_data()
{
    QTest::addColumn<bool>("marco");
    QTest::addColumn<int>("borde");
    QTest::addColumn<bool>("enfocado");
    QTest::addColumn<bool>("bordeConEstilo");
    QTest::addColumn<bool>("fondoConEstilo");

    // With its own frame, the picker gets the styled background only when focused, and never the
    // styled border. Without a frame, the styled background always applies, and the border is
    // drawn only when BorderStyle is nonzero.
    QTest::newRow("own frame, unfocused") << true << 1 << false << false << false;
    QTest::newRow("own frame, focused") << true << 1 << true << false << true;
    QTest::newRow("no frame, border style") << false << 1 << false << true << true;
    QTest::newRow("no frame, no border style") << false << 0 << false << false << true;
}

void TstStyleHooks::dateTimePickerFollowsItsFrame()
{
    QFETCH(bool, marco);
    QFETCH(int, borde);
    QFETCH(bool, enfocado);
    QFETCH(bool, bordeConEstilo);
    QFETCH(bool, fondoConEstilo);

    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *before = new QLineEdit(&form);
    auto *picker = new TwwDBDateTimePicker(&form);
    layout->addWidget(before);
    layout->addWidget(picker);
    picker->setDisplayFormat("d");
    picker->setMinimumWidth(160);
    picker->FrameEnabled = marco;
    picker->BorderStyle = borde;
    form.show();
    // The window must be active for setFocus to take effect. QTRY_COMPARE keeps polling because
    // focus arrives through events.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    (enfocado ? static_cast<QWidget *>(picker) : before)->setFocus();
    QTRY_COMPARE(picker->hasFocus(), enfocado);

    // The hook is chosen for the picker's class name and must be the date-time kind.
    const TvlrStyleHook *hook = StyleHookFor(picker);
    QVERIFY(dynamic_cast<const TVlrDateTimeEditStyleHook *>(hook));
    QCOMPARE(hook->PaintBorder(picker), bordeConEstilo);
    QCOMPARE(hook->EraseColour(picker).has_value(), fondoConEstilo);

    // Painted: the styled background replaces the picker's own colour, or leaves it.
    PintarPropio(picker);
    const QColor expected = fondoConEstilo ? QApplication::palette().color(QPalette::Base) : QColor(Qt::magenta);
    QCOMPARE(Fondo(picker), expected);
}

// QTEST_MAIN creates the QApplication that widgets and the style need.
QTEST_MAIN(TstStyleHooks)
#include "tst_style_hooks.moc"
