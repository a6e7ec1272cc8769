/*
 * Checks the in-memory dataset, data sources and data links together. It covers how state, record
 * and field changes reach links, how links and sources detach when either end is destroyed, and
 * how a field link writes a control's pending change on post. It also covers the dataset's rules
 * for post, cancel, navigation, defaults, Locate, text conversion, read-only refusals, BCD values
 * and changed-field tracking. TRecordingLink turns each link notification into a string so their
 * order can be compared, TChangeRecordingDataSet captures which fields a post counted as changed,
 * and MakeClients builds a closed three-row table.
 */
#include "DataLinkVlr.h"
#include "DataSetMemVlr.h"
#include "VlrError.h"

#include <QTest>

namespace {

// Records what a link hears, in order.
class TRecordingLink : public TDataLink
{
public:
    QStringList Events;

protected:
    void ActiveChanged() override { Events << (Active() ? "active" : "inactive"); }
    void EditingChanged() override { Events << (Editing() ? "editing" : "browsing"); }
    // A null field means the whole record changed and is logged as "record"; otherwise the changed
    // field's name follows "field:".
    void RecordChanged(TField *aField) override { Events << (aField ? "field:" + aField->FieldName() : "record"); }
    void DataSetChanged() override { Events << "dataset"; }
    void DataSetScrolled(int aDistance) override { Events << QStringLiteral("scroll:%1").arg(aDistance); }
};

// Remembers which fields the last post counted as changed.
class TChangeRecordingDataSet : public TMemDataSet
{
public:
    QList<bool> ChangedAtPost;

protected:
    // Clears the previous post's list, then reads each field's changed flag before handing the
    // post to the base class, so the list reflects only this post.
    int InternalPost(bool aInserting, int aRow, const QVector<QVariant> &aValues) override
    {
        ChangedAtPost.clear();
        for (int i = 0; i < FieldCount(); ++i)
            ChangedAtPost << FieldChanged(i);
        return TMemDataSet::InternalPost(aInserting, aRow, aValues);
    }
};

// Three clients with IDs 1 to 3; "beto" is lower-case for the Locate case tests. The dataset is
// returned closed, in a unique_ptr, so a test can destroy it.
std::unique_ptr<TMemDataSet> MakeClients()
{
    auto data = std::make_unique<TMemDataSet>();
    data->AddField("ID", ftInteger);
    data->AddField("NOMBRE", ftString, 40);
    data->AddField("SALDO", ftFloat);
    data->SetRows({{1, "Ana", 10.5}, {2, "beto", 0.0}, {3, "Carla", -3.25}});
    return data;
}

} // namespace

class TstDataSet : public QObject
{
    Q_OBJECT

private slots:
    void stateChangesReachLinks();
    void stateEventsReachAnOverridingLink();
    void destroyingEitherEndDetachesLinks();
    void fieldLinkWritesPendingChangeOnPost();
    void failedPostKeepsTheEdit();
    void cancelRestoresAndInsertCancelReturns();
    void navigationEndsAndImplicitPost();
    void insertAppliesLiteralDefaults();
    void locate_data();
    void locate();
    void locatePrefixIgnoringCase_data();
    void locatePrefixIgnoringCase();
    void setAsString_data();
    void setAsString();
    void readOnlyRefusals();
    void bcdValues_data();
    void bcdValues();
    void onlyChangedValuesCountAsChanged();
};

// A link stays inactive until its dataset opens. Entering edit through the link reports "editing"
// then "record", a field change reports the field, and a post reports "browsing" then "dataset".
void TstDataSet::stateChangesReachLinks()
{
    auto data = MakeClients();
    TDataSource source;
    source.SetDataSet(data.get());
    TRecordingLink link;
    link.SetDataSource(&source);
    QVERIFY(!link.Active());

    data->Open();
    QVERIFY(link.Active());
    QCOMPARE(link.Events, QStringList{"active"});

    link.Events.clear();
    QVERIFY(!data->Modified());
    QVERIFY(link.Edit());
    QCOMPARE(data->State(), dsEdit);
    QCOMPARE(link.Events, (QStringList{"editing", "record"}));

    link.Events.clear();
    // FieldByName finds the field whatever the case of the name.
    data->FieldByName("nombre")->SetValue("Ana María");
    QVERIFY(data->Modified());
    QCOMPARE(link.Events, QStringList{"field:NOMBRE"});

    link.Events.clear();
    data->Post();
    QCOMPARE(data->State(), dsBrowse);
    QVERIFY(!data->Modified());
    QCOMPARE(link.Events, (QStringList{"browsing", "dataset"}));
    QCOMPARE(data->FieldByName("NOMBRE")->AsString(), QString("Ana María"));

    // A disabled data source hides the dataset from its links.
    source.SetEnabled(false);
    QVERIFY(!link.Active());
    source.SetEnabled(true);
    link.Events.clear();
    data->Close();
    QCOMPARE(link.Events, QStringList{"inactive"});
}

// A link that handles the state event itself, reading the state through its data source.
class TStateLink : public TDataLink
{
public:
    QList<int> States;

    // Only deUpdateState is recorded, and the state is read from the data source when the event
    // arrives.
    void DataEvent(TDataEvent aEvent, TField *, int) override
    {
        if (aEvent == deUpdateState)
            States << DataSource()->State();
    }
};

void TstDataSet::stateEventsReachAnOverridingLink()
{
    auto data = MakeClients();
    TDataSource source;
    source.SetDataSet(data.get());
    TStateLink link;
    link.SetDataSource(&source);
    data->Open();
    data->Edit();
    data->Cancel();
    data->Insert();
    data->FieldByName("ID")->SetValue(9);
    data->Post();
    // Disabling the source and then closing add a single dsInactive to the expected list.
    source.SetEnabled(false);
    data->Close();
    QCOMPARE(link.States, (QList<int>{dsBrowse, dsEdit, dsBrowse, dsInsert, dsBrowse, dsInactive}));

    // A second open dataset in the same state: a field link finds its field there.
    source.SetEnabled(true);
    data->Open();
    auto other = MakeClients();
    other->Open();
    other->Last();
    TFieldDataLink fieldLink;
    QString shown;
    fieldLink.OnDataChange = [&] { shown = fieldLink.Field() ? fieldLink.Field()->AsString() : QString(); };
    fieldLink.SetDataSource(&source);
    fieldLink.SetFieldName("ID");
    // The record inserted earlier went before the first one, so the reopened dataset stands on ID
    // 9.
    QCOMPARE(shown, QString("9"));
    // Swapping the dataset under the source moves the field link to the same-named field of the
    // new dataset, which stands on its last record, ID 3.
    source.SetDataSet(other.get());
    QCOMPARE(fieldLink.Field(), other->FieldByName("ID"));
    QCOMPARE(shown, QString("3"));
}

// Destroying the data source detaches its links; destroying the dataset clears it from its data
// source, which then reads as inactive.
void TstDataSet::destroyingEitherEndDetachesLinks()
{
    auto data = MakeClients();
    data->Open();
    auto source = std::make_unique<TDataSource>();
    source->SetDataSet(data.get());
    TRecordingLink link;
    link.SetDataSource(source.get());
    QVERIFY(link.Active());
    source.reset();
    QVERIFY(!link.Active());
    QCOMPARE(link.DataSource(), nullptr);
    data->Next(); // must not reach the freed source

    TDataSource second;
    second.SetDataSet(data.get());
    link.SetDataSource(&second);
    QVERIFY(link.Active());
    data.reset();
    QVERIFY(!link.Active());
    QCOMPARE(second.DataSet(), nullptr);
    QCOMPARE(second.State(), dsInactive);
}

void TstDataSet::fieldLinkWritesPendingChangeOnPost()
{
    auto data = MakeClients();
    TDataSource source;
    source.SetDataSet(data.get());
    TFieldDataLink link;
    QString controlText;
    link.OnDataChange = [&] { controlText = link.Field() ? link.Field()->AsString() : QString(); };
    link.OnUpdateData = [&] { link.Field()->SetAsString(controlText); };
    link.SetDataSource(&source);
    link.SetFieldName("SALDO");
    // The field is looked up only while the dataset is open; before that, Field stays null.
    QCOMPARE(link.Field(), nullptr);
    data->Open();
    QCOMPARE(link.Field(), data->FieldByName("SALDO"));
    QCOMPARE(controlText, QString("10.5"));

    // The control's change, not yet in the field, is written by the post.
    QVERIFY(link.Edit());
    controlText = "99.25";
    // MarkModified records that the control holds a change the field does not have yet; the post
    // then calls OnUpdateData to copy it in before storing.
    link.MarkModified();
    QCOMPARE(data->FieldByName("SALDO")->AsFloat(), 10.5);
    data->Post();
    QCOMPARE(data->FieldByName("SALDO")->AsFloat(), 99.25);
    QVERIFY(!link.IsModified());

    // Scrolling reloads the control and drops an unposted change of an unmodified edit.
    data->Next();
    QCOMPARE(controlText, QString("0"));
    data->Close();
    // Closing clears the control through OnDataChange with no field.
    QCOMPARE(controlText, QString());
    QCOMPARE(link.Field(), nullptr);
}

// A BeforePost handler that throws aborts the post but keeps the edit and its change, so the value
// can be corrected and posted again.
void TstDataSet::failedPostKeepsTheEdit()
{
    auto data = MakeClients();
    data->Open();
    data->SetHandler(TDataSetHook::BeforePost, [](TDataSet &aData) {
        if (aData.FieldByName("NOMBRE")->AsString().isEmpty())
            throw EVlrError("Falta el nombre.");
    });
    data->Edit();
    data->FieldByName("NOMBRE")->SetValue(QString());
    QVERIFY_THROWS_EXCEPTION(EVlrError, data->Post());
    QCOMPARE(data->State(), dsEdit);
    QVERIFY(data->Modified());
    data->FieldByName("NOMBRE")->SetValue("Ana");
    data->Post();
    QCOMPARE(data->State(), dsBrowse);

    // A required field left null on an appended record also refuses the post; cancelling drops the
    // new record, so the count is back to 3.
    data->FieldByName("ID")->SetRequired(true);
    data->Append();
    QVERIFY_THROWS_EXCEPTION(EVlrError, data->Post());
    QCOMPARE(data->State(), dsInsert);
    data->Cancel();
    QCOMPARE(data->RecordCount(), 3);
}

void TstDataSet::cancelRestoresAndInsertCancelReturns()
{
    auto data = MakeClients();
    data->Open();
    data->Next();
    data->Edit();
    data->FieldByName("NOMBRE")->SetValue("cambiado");
    data->Cancel();
    QCOMPARE(data->FieldByName("NOMBRE")->AsString(), QString("beto"));

    data->Insert();
    // While a new record is being inserted, RecNo reads 0 and its fields start null; cancelling
    // returns to record 2.
    QCOMPARE(data->RecNo(), 0);
    QVERIFY(data->FieldByName("ID")->IsNull());
    data->Cancel();
    QCOMPARE(data->RecNo(), 2);
    QCOMPARE(data->FieldByName("NOMBRE")->AsString(), QString("beto"));

    // Insert goes before the current record, Append after the last.
    data->Insert();
    data->FieldByName("ID")->SetValue(10);
    data->Post();
    QCOMPARE(data->RecNo(), 2);
    data->Append();
    data->FieldByName("ID")->SetValue(20);
    data->Post();
    // Append puts the record after the last one, making it the fifth of five.
    QCOMPARE(data->RecNo(), 5);
    data->First();
    QStringList ids;
    for (; !data->Eof(); data->Next())
        ids << data->FieldByName("ID")->AsString();
    QCOMPARE(ids, (QStringList{"1", "10", "2", "3", "20"}));
}

void TstDataSet::navigationEndsAndImplicitPost()
{
    TMemDataSet empty;
    empty.AddField("ID", ftInteger);
    empty.Open();
    // An open empty dataset is at both ends at once, and Next keeps it there.
    QVERIFY(empty.Bof() && empty.Eof());
    empty.Next();
    QVERIFY(empty.Eof());
    // Editing an empty dataset starts a new record.
    empty.Edit();
    QCOMPARE(empty.State(), dsInsert);
    empty.Cancel();

    auto data = MakeClients();
    data->Open();
    QVERIFY(data->Bof());
    QVERIFY(!data->Eof());
    data->Prior();
    QVERIFY(data->Bof());
    // Prior on the first record stays on it with Bof set; in these lines Last sets Eof, and a Next
    // past it stays on record 3.
    QCOMPARE(data->RecNo(), 1);
    data->Last();
    QVERIFY(data->Eof());
    data->Next();
    QCOMPARE(data->RecNo(), 3);
    // From record 3, MoveBy(-5) can go back only two records, so it returns -2 and stops at the
    // first.
    QCOMPARE(data->MoveBy(-5), -2);
    QVERIFY(data->Bof());

    // Moving away from a modified edit posts it; from an unmodified one cancels it.
    data->Edit();
    data->FieldByName("SALDO")->SetValue(1.0);
    data->Next();
    QCOMPARE(data->State(), dsBrowse);
    data->Prior();
    QCOMPARE(data->FieldByName("SALDO")->AsFloat(), 1.0);
    data->Edit();
    data->Next();
    QCOMPARE(data->State(), dsBrowse);

    // The cursor is on record 2 here; after it is deleted, the record that followed, ID 3, becomes
    // current.
    data->Delete();
    QCOMPARE(data->RecordCount(), 2);
    QCOMPARE(data->FieldByName("ID")->AsInteger(), 3);
}

// Append applies defaults: a quoted literal loses its quotes and its doubled quote, a string
// literal is cut to the field size, and a number literal is read as a number. CURRENT_DATE is not
// evaluated, so the date stays null, and filling in defaults does not count as a modification.
void TstDataSet::insertAppliesLiteralDefaults()
{
    TMemDataSet data;
    data.AddField("NOMBRE", ftString, 20)->SetDefaultExpression("'O''Brien'");
    data.AddField("CANTIDAD", ftInteger)->SetDefaultExpression("5");
    data.AddField("FECHA", ftDate)->SetDefaultExpression("CURRENT_DATE");
    data.AddField("CLAVE", ftString, 3)->SetDefaultExpression("'ABCDE'");
    data.Open();
    data.Append();
    QCOMPARE(data.FieldByName("NOMBRE")->AsString(), QString("O'Brien"));
    QCOMPARE(data.FieldByName("CLAVE")->AsString(), QString("ABC"));
    QCOMPARE(data.FieldByName("CANTIDAD")->AsInteger(), 5);
    QVERIFY(data.FieldByName("FECHA")->IsNull());
    QVERIFY(!data.Modified());
}

void TstDataSet::locate_data()
{
    // A recNo of 0 means the locate must fail; otherwise it is the record the locate must land on.
    // Several fields are joined with ';' and take a QVariantList with one value each.
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QVariant>("values");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("recNo");

    QTest::newRow("exact") << "NOMBRE" << QVariant("Carla") << 0 << 3;
    QTest::newRow("case differs") << "NOMBRE" << QVariant("BETO") << 0 << 0;
    QTest::newRow("case-insensitive") << "NOMBRE" << QVariant("BETO") << int(loCaseInsensitive) << 2;
    QTest::newRow("partial") << "NOMBRE" << QVariant("Car") << int(loPartialKey) << 3;
    QTest::newRow("partial needs option") << "NOMBRE" << QVariant("Car") << 0 << 0;
    QTest::newRow("integer from text") << "ID" << QVariant("2") << 0 << 2;
    QTest::newRow("two fields") << "ID;NOMBRE" << QVariant(QVariantList{3, "carla"}) << int(loCaseInsensitive) << 3;
    QTest::newRow("two fields, one differs") << "ID;NOMBRE" << QVariant(QVariantList{2, "carla"}) << int(loCaseInsensitive) << 0;
    // A text that is not a number, searched in an integer field, is simply not found and raises no
    // error.
    QTest::newRow("not a number") << "ID" << QVariant("x") << 0 << 0;
}

void TstDataSet::locate()
{
    QFETCH(QString, fields);
    QFETCH(QVariant, values);
    QFETCH(int, options);
    QFETCH(int, recNo);

    auto data = MakeClients();
    data->Open();
    data->Next(); // a failed locate stays here
    QCOMPARE(data->Locate(fields, values, options), recNo != 0);
    // A failed locate leaves the cursor on record 2.
    QCOMPARE(data->RecNo(), recNo != 0 ? recNo : 2);
}

// A prefix typed ahead ignoring case finds the record QString's own comparison finds, also where
// case folding goes beyond ASCII.
void TstDataSet::locatePrefixIgnoringCase_data()
{
    QTest::addColumn<QString>("prefix");

    QTest::newRow("ascii") << "CARL";
    QTest::newRow("accented capital") << QString::fromUtf8("ñan");
    QTest::newRow("kelvin sign is a k") << "kel";
    QTest::newRow("long s is an s") << "SOL";
    QTest::newRow("pair beyond the basic plane") << QString::fromUtf8("𐐨x");
    QTest::newRow("longer than every name") << "Carla Carla Carla";
    QTest::newRow("no name") << "zz";
}

void TstDataSet::locatePrefixIgnoringCase()
{
    QFETCH(QString, prefix);
    // The names mix ASCII with characters whose case folding reaches beyond ASCII, such as the
    // Kelvin sign and the long s, plus one character outside the basic plane.
    const QStringList names {QString::fromUtf8("Ana"), QString::fromUtf8("\u212Aelvin"),
                             QString::fromUtf8("\u017Fol"), QString::fromUtf8("Ñandú"), QString::fromUtf8("𐐀X"),
                             QString::fromUtf8("Carla"), QString::fromUtf8("kelp")};
    TMemDataSet data;
    data.AddField("NOMBRE", ftString, 40);
    QVector<QVector<QVariant>> rows;
    int expected = 0;
    for (const QString &name : names) {
        rows.append({name});
        // The expected record is the first one that QString::startsWith matches ignoring case,
        // numbered from 1, so the rows need no hard-coded answer.
        if (!expected && name.startsWith(prefix, Qt::CaseInsensitive))
            expected = int(rows.size());
    }
    data.SetRows(rows);
    data.Open();
    QCOMPARE(data.Locate("NOMBRE", prefix, loCaseInsensitive | loPartialKey), expected != 0);
    // With no match, the cursor stays on the first record.
    QCOMPARE(data.RecNo(), expected ? expected : 1);
}

void TstDataSet::setAsString_data()
{
    // When accepted is false, SetAsString must throw and leave the field null; otherwise stored is
    // what AsString reads back.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");

    QTest::newRow("integer") << int(ftInteger) << 0 << "-42" << true << "-42";
    QTest::newRow("integer with letter") << int(ftInteger) << 0 << "12a" << false << "";
    // Integer types refuse text outside their range instead of wrapping: 2147483648 for ftInteger,
    // 40000 for ftSmallint and -1 for ftWord.
    QTest::newRow("integer beyond 32 bits") << int(ftInteger) << 0 << "2147483648" << false << "";
    QTest::newRow("smallint range") << int(ftSmallint) << 0 << "40000" << false << "";
    QTest::newRow("word negative") << int(ftWord) << 0 << "-1" << false << "";
    QTest::newRow("large integer") << int(ftLargeint) << 0 << "9000000000" << true << "9000000000";
    QTest::newRow("float point") << int(ftFloat) << 0 << "1234.5" << true << "1234.5";
    QTest::newRow("float exponent") << int(ftFloat) << 0 << "1e3" << true << "1000";
    // Only a point separates the decimals; a comma is refused.
    QTest::newRow("float comma") << int(ftFloat) << 0 << "1,5" << false << "";
    QTest::newRow("empty number is null") << int(ftFloat) << 0 << "" << true << "";
    QTest::newRow("date") << int(ftDate) << 0 << "31/12/2026" << true << "31/12/2026";
    QTest::newRow("bad date") << int(ftDate) << 0 << "31/02/2026" << false << "";
    // A string longer than its field is cut to the field's size.
    QTest::newRow("string longer than its size") << int(ftString) << 10 << "servidor-remoto1" << true << "servidor-r";
    QTest::newRow("string of its size") << int(ftString) << 10 << "servidor-r" << true << "servidor-r";
    QTest::newRow("string without a size") << int(ftString) << 0 << "servidor-remoto1" << true << "servidor-remoto1";
    // Fixed and wide strings are cut to their size too, counted in UTF-16 units for wide strings.
    // A cut never keeps half of a surrogate pair, so "a", an emoji and "b" at size 2 keep only
    // "a".
    QTest::newRow("fixed char") << int(ftFixedChar) << 3 << "abcdef" << true << "abc";
    QTest::newRow("wide string") << int(ftWideString) << 4 << "ñandú" << true << "ñand";
    QTest::newRow("no half of a pair") << int(ftWideString) << 2 << "a\U0001F600b" << true << "a";
    QTest::newRow("memo size is no length") << int(ftMemo) << 8 << "servidor-remoto1" << true << "servidor-remoto1";
}

void TstDataSet::setAsString()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);

    TMemDataSet data;
    TField *field = data.AddField("F", static_cast<TFieldType>(type), size);
    data.Open();
    // Appending first puts the dataset into insert state, so the field can be written.
    data.Append();
    if (accepted) {
        field->SetAsString(text);
        QCOMPARE(field->AsString(), stored);
    } else {
        QVERIFY_THROWS_EXCEPTION(EVlrError, field->SetAsString(text));
        QVERIFY(field->IsNull());
    }
}

void TstDataSet::readOnlyRefusals()
{
    auto data = MakeClients();
    data->Open();
    // A field cannot be written while the dataset is only browsing.
    QVERIFY_THROWS_EXCEPTION(EVlrError, data->FieldByName("ID")->SetValue(5));
    data->FieldByName("ID")->SetReadOnly(true);
    data->Edit();
    QVERIFY_THROWS_EXCEPTION(EVlrError, data->FieldByName("ID")->SetValue(5));
    data->Cancel();

    // A link cannot start editing a read-only dataset; it stays browsing without an error.
    data->SetReadOnly(true);
    TDataSource source;
    source.SetDataSet(data.get());
    TFieldDataLink link;
    link.SetDataSource(&source);
    link.SetFieldName("NOMBRE");
    // On a read-only dataset, starting an edit through a link returns false without throwing,
    // while Edit on the dataset itself throws; asking for an unknown field throws as well.
    QVERIFY(!link.Edit());
    QCOMPARE(data->State(), dsBrowse);
    QVERIFY_THROWS_EXCEPTION(EVlrError, data->Edit());
    QVERIFY_THROWS_EXCEPTION(EVlrError, data->FieldByName("NOPE"));
}

void TstDataSet::bcdValues_data()
{
    // For an ftBCD field the third AddField argument is the scale, with the precision set
    // separately; an empty stored value means SetValue must refuse the value.
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored"); // empty: refused

    QTest::newRow("text kept exactly") << 4 << 18 << QVariant("12345678901234.5678") << "12345678901234.5678";
    QTest::newRow("text padded to the scale") << 4 << 18 << QVariant("7.5") << "7.5000";
    // Rounding to the scale takes halves away from zero on either sign, so 1.005 and -1.005 become
    // 1.01 and -1.01, while 1.00499999 stays 1.00.
    QTest::newRow("half rounded away from zero") << 2 << 9 << QVariant("1.005") << "1.01";
    QTest::newRow("negative half away from zero") << 2 << 9 << QVariant("-1.005") << "-1.01";
    QTest::newRow("below the half") << 2 << 9 << QVariant("1.00499999") << "1.00";
    QTest::newRow("exponent") << 2 << 18 << QVariant("1.5e3") << "1500.00";
    // In these rows the precision sets the range: precision 9 at scale 2 goes up to 21474836.47,
    // precision 4 at scale 1 goes down to -3276.8, and precision 18 at scale 4 reaches
    // -922337203685477.5808. A value that falls outside the range, before or after rounding, is
    // refused.
    QTest::newRow("32-bit limit") << 2 << 9 << QVariant("21474836.47") << "21474836.47";
    QTest::newRow("past the 32-bit limit") << 2 << 9 << QVariant("21474836.48") << QString();
    QTest::newRow("16-bit limit") << 1 << 4 << QVariant("-3276.8") << "-3276.8";
    QTest::newRow("past the 16-bit limit") << 1 << 4 << QVariant("3276.8") << QString();
    QTest::newRow("rounding that leaves the range") << 4 << 18 << QVariant("922337203685477.58075") << QString();
    QTest::newRow("64-bit limit") << 4 << 18 << QVariant("-922337203685477.5808") << "-922337203685477.5808";
    // A double goes through its shortest decimal text before rounding, so 0.1 + 0.2 comes out as
    // 0.30.
    QTest::newRow("double through its shortest form") << 2 << 18 << QVariant(0.1 + 0.2) << "0.30";
    QTest::newRow("double at the scale") << 6 << 18 << QVariant(1234.000001) << "1234.000001";
    QTest::newRow("integer") << 2 << 18 << QVariant(qint64(-42)) << "-42.00";
    // TBcd{12345, 3} stands for 12.345, which rounds to 12.35 at scale 2.
    QTest::newRow("another decimal rescaled") << 2 << 18 << QVariant::fromValue(TBcd{12345, 3}) << "12.35";
    // A scale and precision of 0 keep the digits as given.
    QTest::newRow("free scale keeps the digits") << 0 << 0 << QVariant("0.000123") << "0.000123";
    QTest::newRow("letters") << 2 << 18 << QVariant("1.2x") << QString();
    QTest::newRow("thousands separator") << 2 << 18 << QVariant("1,000.50") << QString();
}

// Every accepted value must read back the same as text, as a TBcd and as a double, must survive
// the post, and must be found by Locate through its text.
void TstDataSet::bcdValues()
{
    QFETCH(int, scale);
    QFETCH(int, precision);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);

    TMemDataSet data;
    TField *field = data.AddField("IMPORTE", ftBCD, scale);
    field->SetPrecision(precision);
    data.Open();
    data.Append();
    if (stored.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(EVlrError, field->SetValue(value));
        QVERIFY(field->IsNull());
        return;
    }
    field->SetValue(value);
    QCOMPARE(field->AsString(), stored);
    QCOMPARE(field->AsBcd().toString(), stored);
    QCOMPARE(field->AsFloat(), stored.toDouble());
    data.Post();
    QCOMPARE(field->AsString(), stored);
    QVERIFY(data.Locate("IMPORTE", stored));
}

void TstDataSet::onlyChangedValuesCountAsChanged()
{
    TChangeRecordingDataSet data;
    data.AddField("ID", ftInteger);
    data.AddField("NOMBRE", ftString, 20);
    data.AddField("IMPORTE", ftBCD, 2);
    data.AddField("NOTAS", ftString, 20);
    data.SetRows({{1, "Ana", QVariant::fromValue(TBcd{1050, 2}), ""}});
    data.Open();

    data.Edit();
    // What an edit control writes back when it is left: the same values, as text.
    data.FieldByName("NOMBRE")->SetAsString("Ana");
    data.FieldByName("IMPORTE")->SetAsString("10.50");
    data.FieldByName("NOTAS")->SetAsString("");
    data.FieldByName("ID")->SetValue(2);
    data.Post();
    // Writing back the same values as text changes nothing, so only ID, set to 2, counts as
    // changed.
    QCOMPARE(data.ChangedAtPost, (QList<bool>{true, false, false, false}));

    // Changed and changed back is no change; a value of another scale that is equal is none either.
    data.Edit();
    data.FieldByName("NOMBRE")->SetAsString("Beto");
    data.FieldByName("NOMBRE")->SetAsString("Ana");
    data.FieldByName("IMPORTE")->SetValue(10.5);
    // Clearing an empty string to null does count as a change.
    data.FieldByName("NOTAS")->Clear();
    data.Post();
    QCOMPARE(data.ChangedAtPost, (QList<bool>{false, false, false, true}));

}

QTEST_GUILESS_MAIN(TstDataSet)
#include "tst_dataset.moc"
