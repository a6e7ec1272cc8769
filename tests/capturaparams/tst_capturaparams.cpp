/*
 * Exercises TvlrParametrosCaptura, a list of name=value lines in which an "@Pre:" entry holds a
 * name's precedence, mostly through data-driven Qt Test slots. Most rows build a list by running a
 * short text script through Ejecutar. They then compare the stored lines taken from Lineas,
 * counts, lookups or the error text caught by MensajeDeError. Later tests save and load files in
 * temporary directories and read files written by other editors in other encodings. The last ones
 * check that QObjects attached to entries are deleted on Clear(true), delete, replacement, reload
 * and destruction, and are left alone by Clear(false).
 */
#include "../support/ErrorMessage.h"
#include "ParametrosCapturaVlr.h"
#include "VlrError.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Sequence the list is expected to store in place of a line break, so that a multi-line value or
// name still takes one stored line; expected lines below are built by concatenating it.
const QString kMarca = QStringLiteral("\x1E" "vlr" "\x1F");

// Returns the stored lines of the list, as ParamsText would write them, one element per entry.
QStringList Lineas(const TvlrParametrosCaptura &aLista)
{
    // ParamsText ends every line with CR LF, so splitting "A=1\r\n" gives "A=1" and a trailing
    // empty element.
    QStringList lines = aLista.ParamsText().split(QStringLiteral("\r\n"));
    // Drops that trailing element; for an empty list the split of "" gives one empty string, which
    // is removed, so the result is an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Runs a script of operations, one per entry: "set|name|value|precedence", "pre|name|precedence",
// "del|name", "case" (switches to case-sensitive names).
void Ejecutar(TvlrParametrosCaptura &aLista, const QStringList &aScript)
{
    // Each step must carry every field its verb reads: "set" and "pre" need a name and a value or
    // precedence, and "del" needs a name.
    for (const QString &step : aScript) {
        // "set|X|" splits into three parts with an empty third, giving an empty value;
        // parts.value(3) yields an empty precedence when the fourth field is absent.
        const QStringList parts = step.split(u'|');
        if (parts[0] == u"set")
            aLista.SetParamValue(parts[1], parts[2], parts.value(3));
        else if (parts[0] == u"pre")
            aLista.SetParamPrecedencia(parts[1], parts[2]);
        else if (parts[0] == u"del")
            aLista.DeleteParam(parts[1]);
        else if (parts[0] == u"case")
            aLista.SetCaseSensitive(true);
        else
            QFAIL(qPrintable("unknown step " + step));
    }
}


} // namespace

// Lets errores_data store lambdas as column values and errores read them back with QFETCH.
Q_DECLARE_METATYPE(std::function<void(TvlrParametrosCaptura &)>)

class TstCapturaParams : public QObject
{
    Q_OBJECT

private slots:
    // Each slot ending in _data supplies the rows that the slot of the same name without the
    // suffix reads with QFETCH.
    void storedLines_data();
    void storedLines();
    void readBack();
    void precedencia_data();
    void precedencia();
    void calcParamDefault_data();
    void calcParamDefault();
    void errores_data();
    void errores();
    void paramsTextSplitsEveryLineBreak();
    void fileRoundTrip();
    void filesOfOtherEditors_data();
    void filesOfOtherEditors();
    void emptyListIsNotSaved();
    void fileErrorsRaise();
    void attachedObjectsAreOwned();
    void clearWithoutFreeingHandsObjectsBack();
};

// Each row pairs a script with the exact lines the list must store afterwards.
void TstCapturaParams::storedLines_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("lines");

    // A lone CR in a value becomes one marker.
    QTest::newRow("CR in a value") << QStringList{"set|Notas|a\rb"} << QStringList{"Notas=a" + kMarca + "b"};
    // Trace: CR LF, CR and LF each give one marker, but "\n\r" is LF followed by CR, not a pair,
    // so it gives two markers before 5.
    QTest::newRow("CR LF, CR and LF each one marker")
        << QStringList{"set|Notas|1\r\n2\r3\n4\n\r5"}
        << QStringList{"Notas=1" + kMarca + "2" + kMarca + "3" + kMarca + "4" + kMarca + kMarca + "5"};
    // In names only the CR LF pair is replaced; the lone CR of "c\rd" is stored as is.
    QTest::newRow("only CR LF escaped in a name")
        << QStringList{"set|a\r\nb|1", "set|c\rd|2"}
        << QStringList{"a" + kMarca + "b=1", "c\rd=2"};
    // Setting X to an empty value updates it in place rather than removing it, so X stays ahead of
    // Y.
    QTest::newRow("empty value keeps the entry")
        << QStringList{"set|X|1", "set|Y|2", "set|X|"} << QStringList{"X=", "Y=2"};
    QTest::newRow("empty value on a new name appends it") << QStringList{"set|X|"} << QStringList{"X="};
    // A precedence is kept as a separate "@Pre:name=P" line, added after the entry when it is new.
    QTest::newRow("precedence adds its own line")
        << QStringList{"set|X|1|P"} << QStringList{"X=1", "@Pre:X=P"};
    // Trace: ALFA matches Alfa without regard to case, so the value changes but the first spelling
    // stays. The @Pre line takes the spelling of the call that created it, and "alfa" then updates
    // that line to P.
    QTest::newRow("update keeps place and spelling")
        << QStringList{"set|Alfa|1", "set|Beta|2", "set|ALFA|3|U", "set|alfa|4|P"}
        << QStringList{"Alfa=4", "Beta=2", "@Pre:ALFA=P"};
    QTest::newRow("case-sensitive names are distinct")
        << QStringList{"case", "set|Alfa|1", "set|ALFA|2"} << QStringList{"Alfa=1", "ALFA=2"};
    // A precedence longer than one letter, such as "Primero", is stored whole.
    QTest::newRow("whole precedence text stored")
        << QStringList{"set|X|1", "pre|X|Primero"} << QStringList{"X=1", "@Pre:X=Primero"};
    // Deleting x removes X without regard to case but leaves its @Pre:X line, and deleting a
    // missing name changes nothing.
    QTest::newRow("delete leaves the precedence entry")
        << QStringList{"set|X|1|P", "set|Y|2", "del|x", "del|missing"} << QStringList{"@Pre:X=P", "Y=2"};
    // Only the first "=" divides name from value, so the value keeps its own "=".
    QTest::newRow("value containing =")
        << QStringList{"set|F|a=b", "set|F|c=d"} << QStringList{"F=c=d"};
}

void TstCapturaParams::storedLines()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, lines);
    TvlrParametrosCaptura lista;
    Ejecutar(lista, script);
    QCOMPARE(Lineas(lista), lines);
    // Count includes @Pre lines, so it always matches the number of stored lines.
    QCOMPARE(lista.Count(), lines.size());
}

void TstCapturaParams::readBack()
{
    TvlrParametrosCaptura lista;
    lista.SetParamValue("Notas", "a\rb\nc\r\nd");
    lista.SetParamValue("X", "1", "P");
    lista.SetParamValue("Vacio", "");
    lista.SetParamValue("Igual", "k=v");

    // Whatever break was stored (CR, LF or CR LF), each marker reads back as CR LF.
    QCOMPARE(lista.GetParamValue("notas"), QString("a\r\nb\r\nc\r\nd"));
    QCOMPARE(lista.GetParamValue("Igual"), QString("k=v"));
    QVERIFY(lista.ParamExists("VACIO"));
    // An empty value and a missing name both read as an empty string; only ParamExists tells them
    // apart.
    QCOMPARE(lista.GetParamValue("Vacio"), QString());
    QVERIFY(!lista.ParamExists("Otro"));
    QCOMPARE(lista.GetParamValue("Otro"), QString());

    // Five lines: Notas, X, @Pre:X, Vacio and Igual. The @Pre line was appended while X was last,
    // so it sits at index 2.
    QCOMPARE(lista.Count(), 5);
    QCOMPARE(lista.GetParamName(2), QString("@Pre:X"));
    QCOMPARE(lista.GetParamValue(2), QString("P"));
    QCOMPARE(lista.GetParamValue(0), QString("a\r\nb\r\nc\r\nd"));

    // A name with a line break is found by the same name.
    lista.SetParamValue("dos\r\nlineas", "v", "P");
    // The name is escaped on lookup the same way as on storage, so the same multi-line spelling
    // finds it.
    QCOMPARE(lista.GetParamValue("dos\r\nlineas"), QString("v"));
    QCOMPARE(lista.GetParamPrecedencia("dos\r\nlineas"), QString("P"));

    // Switching to case-sensitive names applies to entries already stored.
    lista.SetCaseSensitive(true);
    QVERIFY(!lista.ParamExists("notas"));
    QVERIFY(lista.ParamExists("Notas"));
}

void TstCapturaParams::precedencia_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("defaultPrecedence");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // An empty defaultPrecedence leaves the list's own default, which these rows show to be "U".
    QTest::newRow("none stored") << QStringList{"set|Y|1"} << QString() << "Y" << "U";
    QTest::newRow("missing parameter") << QStringList{} << QString() << "Nada" << "U";
    QTest::newRow("stored") << QStringList{"set|Y|1|P"} << QString() << "y" << "P";
    QTest::newRow("changed default") << QStringList{"set|Y|1"} << "P" << "Y" << "P";
    // Setting the @Pre entry directly to an empty value makes it count as absent.
    QTest::newRow("empty stored entry gives the default")
        << QStringList{"set|Y|1", "set|@Pre:Y|"} << QString() << "Y" << "U";
    // Asking for the precedence of a precedence entry returns that entry's own value.
    QTest::newRow("a precedence entry's own value")
        << QStringList{"set|Y|1|Primero"} << QString() << "@Pre:Y" << "Primero";
    // The "@Pre:" prefix is only recognised in that exact spelling; "@pre:Y" is looked up as a
    // plain name.
    QTest::newRow("prefix in other letters is a plain name")
        << QStringList{"set|Y|1|P"} << QString() << "@pre:Y" << "U";
}

void TstCapturaParams::precedencia()
{
    QFETCH(QStringList, script);
    QFETCH(QString, defaultPrecedence);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TvlrParametrosCaptura lista;
    if (!defaultPrecedence.isEmpty())
        lista.SetPrecedenciaDefault(defaultPrecedence);
    Ejecutar(lista, script);
    QCOMPARE(lista.GetParamPrecedencia(name), expected);
    // Index-based and name-based precedence must agree for every entry, @Pre lines included.
    for (int i = 0; i < lista.Count(); ++i)
        QCOMPARE(lista.GetParamPrecedencia(i), lista.GetParamPrecedencia(lista.GetParamName(i)));
}

void TstCapturaParams::calcParamDefault_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("ultimo");
    QTest::addColumn<QString>("expected");

    // A value of @null, in any letter case, always yields an empty default, whatever the
    // precedence.
    QTest::newRow("@null with P") << QStringList{"set|X|@null|P"} << "7" << "";
    QTest::newRow("@NULL with U") << QStringList{"set|X|@NULL|U"} << "7" << "";
    // With precedence exactly "P", the stored value wins unless it is empty, in which case the
    // last captured value is used.
    QTest::newRow("P, empty value, last captured") << QStringList{"set|X||P"} << "7" << "7";
    QTest::newRow("P, value wins") << QStringList{"set|X|5|P"} << "7" << "5";
    QTest::newRow("U, nothing captured") << QStringList{"set|X|5|U"} << "" << "5";
    // Under any other precedence the last captured value wins, and the stored value is used only
    // when nothing was captured.
    QTest::newRow("U, last captured wins") << QStringList{"set|X|5|U"} << "7" << "7";
    QTest::newRow("no precedence means U") << QStringList{"set|X|5"} << "7" << "7";
    QTest::newRow("only exact P prefers the value") << QStringList{"set|X|5|Primero"} << "7" << "7";
    // A missing parameter always yields the last captured value, which may be empty.
    QTest::newRow("missing parameter") << QStringList{} << "7" << "7";
    QTest::newRow("missing and nothing captured") << QStringList{} << "" << "";
    QTest::newRow("line breaks come back as CR LF") << QStringList{"set|X|a\nb|P"} << "" << "a\r\nb";
}

void TstCapturaParams::calcParamDefault()
{
    QFETCH(QStringList, script);
    QFETCH(QString, ultimo);
    QFETCH(QString, expected);
    TvlrParametrosCaptura lista;
    Ejecutar(lista, script);
    // The lookup uses "x" while the scripts set "X", which also checks that the match ignores
    // case.
    QCOMPARE(lista.CalcParamDefault("x", ultimo), expected);
}

void TstCapturaParams::errores_data()
{
    QTest::addColumn<std::function<void(TvlrParametrosCaptura &)>>("action");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("lines");

    // The exact error texts compared below; unchanged is the single line the list must still hold
    // after a failed call.
    const QString noExiste = "Error en TvlrParametrosCaptura.SetParamPrecedencia, el parámetro Falta no existe.";
    const QString incorrecta = "Error en TvlrParametrosCaptura.SetParamPrecedencia, la precedencia es incorrecta.";
    const QString fuera = "Error en TvlrParametrosCaptura. Indice fuera de rango.";
    using A = std::function<void(TvlrParametrosCaptura &)>;
    const QStringList unchanged{"X=1"};

    QTest::newRow("precedence of a missing parameter")
        << A([](TvlrParametrosCaptura &l) { l.SetParamPrecedencia("Falta", "P"); }) << noExiste << unchanged;
    // With both the name and the precedence wrong, the missing parameter is reported first.
    QTest::newRow("missing parameter comes before a bad precedence")
        << A([](TvlrParametrosCaptura &l) { l.SetParamPrecedencia("Falta", "Z"); }) << noExiste << unchanged;
    QTest::newRow("empty precedence")
        << A([](TvlrParametrosCaptura &l) { l.SetParamPrecedencia("X", ""); }) << incorrecta << unchanged;
    QTest::newRow("lower-case p")
        << A([](TvlrParametrosCaptura &l) { l.SetParamPrecedencia("X", "p"); }) << incorrecta << unchanged;
    QTest::newRow("other letter through SetParamValue")
        << A([](TvlrParametrosCaptura &l) { l.SetParamValue("X", "2", "Z"); })
        << incorrecta << QStringList{"X=2"}; // the value is stored before the precedence is checked
    // The list holds one entry, so only index 0 is valid; Count, -1, 1 and 5 are all out of range
    // for each index accessor.
    QTest::newRow("name at Count")
        << A([](TvlrParametrosCaptura &l) { l.GetParamName(l.Count()); }) << fuera << unchanged;
    QTest::newRow("name below 0") << A([](TvlrParametrosCaptura &l) { l.GetParamName(-1); }) << fuera << unchanged;
    QTest::newRow("value by index")
        << A([](TvlrParametrosCaptura &l) { l.GetParamValue(1); }) << fuera << unchanged;
    QTest::newRow("precedence by index")
        << A([](TvlrParametrosCaptura &l) { l.GetParamPrecedencia(5); }) << fuera << unchanged;
    QTest::newRow("object by index")
        << A([](TvlrParametrosCaptura &l) { l.GetParamObject(-1); }) << fuera << unchanged;
}

void TstCapturaParams::errores()
{
    QFETCH(std::function<void(TvlrParametrosCaptura &)>, action);
    QFETCH(QString, message);
    QFETCH(QStringList, lines);
    TvlrParametrosCaptura lista;
    // Every action runs against the same one-entry list, X=1.
    lista.SetParamValue("X", "1");
    QCOMPARE(MensajeDeError([&] { action(lista); }), message);
    QCOMPARE(Lineas(lista), lines);
}

void TstCapturaParams::paramsTextSplitsEveryLineBreak()
{
    TvlrParametrosCaptura lista;
    lista.SetParamValue("Viejo", "0");
    // SetParamsText replaces all earlier entries and accepts CR LF, LF and lone CR as line ends.
    lista.SetParamsText("A=1\r\nB=2\nC=3\r@Pre:A=P\r\n");
    QCOMPARE(lista.Count(), 4);
    QVERIFY(!lista.ParamExists("Viejo"));
    QCOMPARE(lista.GetParamValue("c"), QString("3"));
    // A has precedence P and a non-empty value, so the stored 1 wins over the captured 9.
    QCOMPARE(lista.CalcParamDefault("A", "9"), QString("1"));
    // The text is rewritten with CR LF after every line, whatever the input used.
    QCOMPARE(lista.ParamsText(), QString("A=1\r\nB=2\r\nC=3\r\n@Pre:A=P\r\n"));

    // A line without "=" names nothing, and an empty line in the middle stays a line.
    lista.SetParamsText("suelto\r\n\r\nD=4");
    // Three lines: "suelto", the empty line and "D=4"; a final line without a break still counts.
    QCOMPARE(lista.Count(), 3);
    // A line without "=" is kept with an empty name.
    QCOMPARE(lista.GetParamName(0), QString());
    QCOMPARE(lista.GetParamValue("D"), QString("4"));
    QVERIFY(!lista.ParamExists("suelto"));
}

void TstCapturaParams::fileRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("captura.txt");

    TvlrParametrosCaptura origen;
    origen.SetParamValue("Descripción", "Año\r\nseñal\rfin", "P");
    origen.SetParamValue("Cliente", "");
    origen.SetParamValue("Precio", "12.50", "U");
    // Seeded with a known text to show that a successful save leaves the error argument untouched.
    QString error = "sin cambios";
    QVERIFY(origen.SaveToFile(path, error));
    QCOMPARE(error, QString("sin cambios"));

    TvlrParametrosCaptura destino;
    destino.SetParamValue("Viejo", "1");
    QVERIFY(destino.LoadFromFile(path));
    // Loading gives back the same text, so accented names and values and line-break markers
    // survive the file's encoding.
    QCOMPARE(destino.ParamsText(), origen.ParamsText());
    QVERIFY(!destino.ParamExists("Viejo"));
    QCOMPARE(destino.GetParamValue("descripción"), QString("Año\r\nseñal\r\nfin"));
    // The P precedence survives the file, so the stored value beats the captured "otro".
    QCOMPARE(destino.CalcParamDefault("Descripción", "otro"), QString("Año\r\nseñal\r\nfin"));
    QVERIFY(destino.ParamExists("Cliente"));
    QCOMPARE(destino.GetParamPrecedencia("Precio"), QString("U"));

    // Saving again over the file replaces it rather than appending.
    TvlrParametrosCaptura corta;
    corta.SetParamValue("Solo", "1");
    QVERIFY(corta.SaveToFile(path, error));
    QVERIFY(destino.LoadFromFile(path));
    // The shorter list's one line is all that is read back, so nothing from the earlier, longer
    // file remains.
    QCOMPARE(destino.Count(), 1);

}

void TstCapturaParams::filesOfOtherEditors_data()
{
    // Each row gives the raw bytes of a file, a name to look up and its expected value; every file
    // holds two entries with Nombre first.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    QTest::newRow("UTF-8 with byte-order mark, LF line ends") << QByteArray("\xEF\xBB\xBFNombre=Jos\xC3\xA9\nNotas=x\n")
                                                              << "Nombre" << "José";
    QTest::newRow("Windows-1252 of a Windows program") << QByteArray("Nombre=Pe\xF1" "a\r\nNotas=\x80 5\r\n")
                                                       << "Nombre" << "Peña";
    QTest::newRow("Windows-1252 punctuation") << QByteArray("Nombre=x\r\nNotas=\x80 5 \x93" "caf\xE9\x94\r\n")
                                              << "Notas" << "€ 5 “café”";
}

void TstCapturaParams::filesOfOtherEditors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, value);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("editado.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    TvlrParametrosCaptura destino;
    QVERIFY(destino.LoadFromFile(file.fileName()));
    // With the byte-order mark present, the first name must still read exactly "Nombre".
    QCOMPARE(destino.GetParamName(0), QString("Nombre"));
    QCOMPARE(destino.GetParamValue(name), value);
    QCOMPARE(destino.Count(), 2);
}

void TstCapturaParams::emptyListIsNotSaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vacio.txt");
    TvlrParametrosCaptura lista;
    QString error;
    // An empty list reports failure through the return value and the error argument, and no file
    // is created.
    QVERIFY(!lista.SaveToFile(path, error));
    QCOMPARE(error, QString("No fue posible guardar el archivo, debido a que la lista de parámetros se encuentra vacía"));
    QVERIFY(!QFile::exists(path));
}

void TstCapturaParams::fileErrorsRaise()
{
    QTemporaryDir dir;
    TvlrParametrosCaptura lista;
    lista.SetParamValue("A", "1");
    QString error;
    const QString sinCarpeta = dir.filePath("no/existe.txt");
    // A failed write is raised as an error naming the path rather than returned, and the error
    // argument stays empty, unlike the empty-list case.
    QVERIFY(MensajeDeError([&] { lista.SaveToFile(sinCarpeta, error); }).contains(sinCarpeta));
    QVERIFY(error.isEmpty());
    // Loading a missing file is also raised as an error that names the path.
    QVERIFY(MensajeDeError([&] { lista.LoadFromFile(sinCarpeta); }).contains(sinCarpeta));
}

void TstCapturaParams::attachedObjectsAreOwned()
{
    // QPointer becomes null once its object is deleted, so each isNull check proves the list freed
    // that object.
    QPointer<QObject> enClear, reemplazado, enTexto, borrado, alFinal, alCargar;
    {
        TvlrParametrosCaptura lista;
        // Attaching an object to a new name creates the entry with an empty value.
        lista.SetParamObject("A", enClear = new QObject);
        QCOMPARE(Lineas(lista), QStringList{"A="});
        QCOMPARE(lista.GetParamObject("a"), enClear.data());
        QCOMPARE(lista.GetParamObject(0), enClear.data());
        QCOMPARE(lista.GetParamObject("B"), nullptr);
        lista.Clear(true);
        QVERIFY(enClear.isNull());
        QCOMPARE(lista.Count(), 0);

        // An object on an existing entry keeps the value; a second object replaces the first.
        lista.SetParamValue("B", "2");
        lista.SetParamObject("B", reemplazado = new QObject);
        QObject *segundo = new QObject;
        // Attaching a second object to B deletes the one it replaces.
        lista.SetParamObject("B", segundo);
        QVERIFY(reemplazado.isNull());
        // Attaching the object already held must not delete it; the next lines show it is still
        // there.
        lista.SetParamObject("B", segundo);
        QCOMPARE(lista.GetParamObject("B"), segundo);
        QCOMPARE(lista.GetParamValue("B"), QString("2"));
        // Updating the value keeps the object.
        lista.SetParamValue("B", "3", "P");
        QCOMPARE(lista.GetParamObject("B"), segundo);

        lista.SetParamsText("C=1");
        // Replacing the text drops B along with its object.
        QCOMPARE(lista.GetParamObject("B"), nullptr);

        lista.SetParamObject("C", enTexto = new QObject);
        lista.SetParamObject("D", borrado = new QObject);
        // Deleting an entry deletes only its own object; C's object survives.
        lista.DeleteParam("D");
        QVERIFY(borrado.isNull());
        QVERIFY(!enTexto.isNull());
        lista.SetParamsText("E=1");
        // Replacing the text deletes objects attached to the entries it drops.
        QVERIFY(enTexto.isNull());

        QTemporaryDir dir;
        QString error;
        QVERIFY(lista.SaveToFile(dir.filePath("p.txt"), error));
        lista.SetParamObject("E", alCargar = new QObject);
        // Loading a file deletes objects attached before the load, and the loaded E has no object.
        QVERIFY(lista.LoadFromFile(dir.filePath("p.txt")));
        QVERIFY(alCargar.isNull());
        QCOMPARE(lista.GetParamObject("E"), nullptr);

        lista.SetParamObject("E", alFinal = new QObject);
    }
    // Destroying the list deletes the objects still attached to it.
    QVERIFY(alFinal.isNull());
}

void TstCapturaParams::clearWithoutFreeingHandsObjectsBack()
{
    auto propio = std::make_unique<QObject>();
    QPointer<QObject> vigilado = propio.get();
    {
        TvlrParametrosCaptura lista;
        lista.SetParamObject("A", propio.get());
        // Clear(false) empties the list without deleting attached objects.
        lista.Clear(false);
        QCOMPARE(lista.Count(), 0);
    }
    // The object outlives both the clear and the list's destruction and is still owned by the
    // unique_ptr, which deletes it when the test ends.
    QVERIFY(!vigilado.isNull());
}

// Runs the tests without a GUI application; the moc include supplies the meta-object code for the
// Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TstCapturaParams)
#include "tst_capturaparams.moc"
