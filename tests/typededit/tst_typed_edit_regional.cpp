// The typed edit for a user whose own regional settings write decimals with a comma (the test runs
// under a Spanish (Spain) locale) while the process keeps its fixed "." number format: the key
// filter follows the user, reading and showing the value follow the process.
#include "EditVlr.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TstTypedEditRegional : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filterTakesTheUsersSeparator_data();
    void filterTakesTheUsersSeparator();
    void commaTextDoesNotReadAsANumber();
};

void TstTypedEditRegional::initTestCase()
{
    QCOMPARE(QLocale::system().decimalPoint(), QString(","));
}

void TstTypedEditRegional::filterTakesTheUsersSeparator_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("beeps");

    QTest::newRow("comma") << "12" << "," << "12," << 0;
    QTest::newRow("point refused") << "12" << "." << "12" << 1;
    QTest::newRow("second comma") << "1,5" << "," << "1,5" << 1;
}

void TstTypedEditRegional::filterTakesTheUsersSeparator()
{
    QFETCH(QString, texto);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, beeps);

    TvlrEdit edit;
    edit.TipoEdit()->SetteTipo(TvlrTipoEdit::teNumerico);
    QCOMPARE(edit.SeparadorDecimal(), QChar(u','));
    edit.setText(texto);
    edit.end(false);
    QSignalSpy rejected(&edit, &TvlrEdit::KeyRejected);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), expected);
    QCOMPARE(rejected.count(), beeps);
}

// What the user typed with the comma is no number in the process format: leaving the edit
// counts it as 0, and the value is shown with the process's separators.
void TstTypedEditRegional::commaTextDoesNotReadAsANumber()
{
    QWidget form;
    auto *edit = new TvlrEdit(&form);
    auto *after = new QLineEdit(&form);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(edit);
    layout->addWidget(after);
    edit->TipoEdit()->SetteTipo(TvlrTipoEdit::teNumerico);
    edit->SetValue(1234.5);
    QCOMPARE(edit->text(), QString("1,234.50"));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->text(), QString("1234.5"));

    edit->selectAll();
    QTest::keyClicks(edit, "12,5");
    QCOMPARE(edit->text(), QString("12,5"));
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(after->hasFocus());
    QCOMPARE(static_cast<double>(edit->Value()), 0.0);
    QCOMPARE(edit->text(), QString("0.00"));
}

QTEST_MAIN(TstTypedEditRegional)
#include "tst_typed_edit_regional.moc"
