/*
 * Keeps capture parameters as a vector of stored text lines, each able to own a QObject, with
 * name-keyed access over them. Setters escape the name and value, and StoreValue finds the line
 * through IndexOfName and rewrites or appends it. Getters escape the name the same way, look it up
 * and unescape the value. Whole-list text, from ParamsText or a file, is split back into entries
 * by SetLines, which first frees every existing entry and object.
 */
#include "ParametrosCapturaVlr.h"

#include "FbClient.h"
#include "VlrError.h"

#include <QFile>

namespace {

const QString kCRLF = QStringLiteral("\r\n");
// Stands for a line break inside a stored value.
const QString kSaltoLinea = QStringLiteral("\x1E" "vlr" "\x1F");

} // namespace

const QString TvlrParametrosCaptura::PrefijoPrecedencia = QStringLiteral("@Pre:");

TvlrParametrosCaptura::TvlrParametrosCaptura()
    : FPrecedenciaDefault(QStringLiteral("U"))
{
}

TvlrParametrosCaptura::~TvlrParametrosCaptura()
{
    Clear(true);
}

// CR LF is replaced before lone CR and LF so a Windows break becomes one marker, not two: "a\r\nb"
// gives a, marker, b. DesescaparValor turns every marker into CR LF, so "a\nb" reads back as
// "a\r\nb".
QString TvlrParametrosCaptura::EscaparValor(const QString &AValue)
{
    QString result = AValue;
    result.replace(kCRLF, kSaltoLinea);
    result.replace(u'\r', kSaltoLinea);
    result.replace(u'\n', kSaltoLinea);
    return result;
}

QString TvlrParametrosCaptura::EscaparNombre(const QString &AName)
{
    QString result = AName;
    result.replace(kCRLF, kSaltoLinea);
    return result;
}

QString TvlrParametrosCaptura::DesescaparValor(const QString &AValue)
{
    QString result = AValue;
    result.replace(kSaltoLinea, kCRLF);
    return result;
}

// The name ends at the first "=", so values may contain "=": "a=b=c" has name "a" and stored value
// "b=c".
QString TvlrParametrosCaptura::NameOfLine(int Index) const
{
    const QString &line = FLista[static_cast<size_t>(Index)].Linea;
    const qsizetype equals = line.indexOf(u'=');
    // A line without "=" (from a file or ParamsText) has no name.
    return equals < 0 ? QString() : line.left(equals);
}

QString TvlrParametrosCaptura::StoredValue(int Index) const
{
    const QString &line = FLista[static_cast<size_t>(Index)].Linea;
    const qsizetype equals = line.indexOf(u'=');
    return equals < 0 ? QString() : line.mid(equals + 1);
}

// Linear scan returning the first match, so with duplicate names (possible after SetLines) only
// the first entry is read or changed. Case is ignored unless CaseSensitive was set.
int TvlrParametrosCaptura::IndexOfName(const QString &AStoredName) const
{
    const Qt::CaseSensitivity sensitivity = FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < Count(); ++i) {
        const QString &line = FLista[static_cast<size_t>(i)].Linea;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        if (QStringView(line).left(equals).compare(AStoredName, sensitivity) == 0)
            return i;
    }
    return -1;
}

void TvlrParametrosCaptura::StoreValue(const QString &AStoredName, const QString &AStoredValue)
{
    const int index = IndexOfName(AStoredName);
    // Example with case ignored: an entry "Fecha=1" updated through the name "FECHA" with "2"
    // becomes "Fecha=2", keeping its first spelling.
    if (index < 0) {
        FLista.push_back({AStoredName + u'=' + AStoredValue, nullptr});
        return;
    }
    // The entry keeps its place, its object and the spelling of its name.
    FLista[static_cast<size_t>(index)].Linea = NameOfLine(index) + u'=' + AStoredValue;
}

void TvlrParametrosCaptura::SetParamValue(const QString &AParamName, const QString &AParamValue,
                                          const QString &APrecedencia)
{
    // The value is stored first so that SetParamPrecedencia, which throws for an unknown name,
    // finds it; an empty APrecedencia leaves any existing precedence line untouched.
    StoreValue(EscaparNombre(AParamName), EscaparValor(AParamValue));
    if (!APrecedencia.isEmpty())
        SetParamPrecedencia(AParamName, APrecedencia);
}

void TvlrParametrosCaptura::SetParamPrecedencia(const QString &AParamName, const QString &APrecedencia)
{
    if (!ParamExists(AParamName))
        throw EVlrError(QStringLiteral("Error en TvlrParametrosCaptura.SetParamPrecedencia, el parámetro %1 no existe.")
                            .arg(AParamName));
    // Only the first character is checked; the whole text is stored.
    if (!APrecedencia.startsWith(u'P') && !APrecedencia.startsWith(u'U'))
        throw EVlrError(QStringLiteral("Error en TvlrParametrosCaptura.SetParamPrecedencia, la precedencia es incorrecta."));
    StoreValue(EscaparNombre(PrefijoPrecedencia + AParamName), EscaparValor(APrecedencia));
}

void TvlrParametrosCaptura::SetParamObject(const QString &AParamName, QObject *AObjeto)
{
    // Owned from the start so the object is freed if anything below throws before it reaches its
    // slot.
    std::unique_ptr<QObject> objeto(AObjeto);
    const QString name = EscaparNombre(AParamName);
    int index = IndexOfName(name);
    if (index < 0) {
        FLista.push_back({name + u'=', nullptr});
        index = Count() - 1;
    }
    std::unique_ptr<QObject> &slot = FLista[static_cast<size_t>(index)].Objeto;
    // Setting the pointer the entry already holds must not reassign the slot, which would free the
    // kept object; release drops the second owner instead.
    if (slot.get() != objeto.get())
        slot = std::move(objeto);
    else
        objeto.release();
}

QString TvlrParametrosCaptura::GetParamName(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EVlrError(QStringLiteral("Error en TvlrParametrosCaptura. Indice fuera de rango."));
    return NameOfLine(Index);
}

QString TvlrParametrosCaptura::GetParamValue(const QString &AParamName) const
{
    const int index = IndexOfName(EscaparNombre(AParamName));
    return index < 0 ? QString() : DesescaparValor(StoredValue(index));
}

QString TvlrParametrosCaptura::GetParamValue(int Index) const
{
    return GetParamValue(GetParamName(Index));
}

QString TvlrParametrosCaptura::GetParamPrecedencia(const QString &AParamName) const
{
    // A name that is itself a precedence line returns its stored value, with no default.
    if (AParamName.startsWith(PrefijoPrecedencia, Qt::CaseSensitive))
        return GetParamValue(AParamName);
    const QString precedencia = GetParamValue(PrefijoPrecedencia + AParamName);
    // With no precedence line, or an empty one, the default applies: "U" unless
    // SetPrecedenciaDefault changed it.
    return precedencia.isEmpty() ? FPrecedenciaDefault : precedencia;
}

QString TvlrParametrosCaptura::GetParamPrecedencia(int Index) const
{
    return GetParamPrecedencia(GetParamName(Index));
}

QObject *TvlrParametrosCaptura::GetParamObject(const QString &AParamName) const
{
    const int index = IndexOfName(EscaparNombre(AParamName));
    return index < 0 ? nullptr : FLista[static_cast<size_t>(index)].Objeto.get();
}

QObject *TvlrParametrosCaptura::GetParamObject(int Index) const
{
    return GetParamObject(GetParamName(Index));
}

void TvlrParametrosCaptura::DeleteParam(const QString &AParamName)
{
    const int index = IndexOfName(EscaparNombre(AParamName));
    // Erasing destroys the entry's unique_ptr and so its object; a "@Pre:" line for the same name
    // is a separate entry and stays.
    if (index >= 0)
        FLista.erase(FLista.begin() + index);
}

void TvlrParametrosCaptura::Clear(bool LiberarObjetos)
{
    // release without delete leaves each object to whoever still holds its pointer; clear then
    // destroys only null pointers.
    if (!LiberarObjetos)
        for (TEntrada &entrada : FLista)
            (void)entrada.Objeto.release();
    FLista.clear();
}

bool TvlrParametrosCaptura::ParamExists(const QString &AParamName) const
{
    return IndexOfName(EscaparNombre(AParamName)) >= 0;
}

QString TvlrParametrosCaptura::CalcParamDefault(const QString &AParamName, const QString &UltimoValorCapturado) const
{
    const QString valor = GetParamValue(AParamName);
    // "@NULL" in any case means no default at all.
    if (valor.compare(QStringLiteral("@NULL"), Qt::CaseInsensitive) == 0)
        return QString();
    // Example with value "10" and last captured "7": precedence P gives "10" and U gives "7". With
    // nothing captured yet both give "10"; with an empty value both give "7".
    if (GetParamPrecedencia(AParamName) == u"P")
        return valor.isEmpty() ? UltimoValorCapturado : valor;
    return UltimoValorCapturado.isEmpty() ? valor : UltimoValorCapturado;
}

QString TvlrParametrosCaptura::ParamsText() const
{
    QString text;
    for (const TEntrada &entrada : FLista)
        text += entrada.Linea + kCRLF;
    return text;
}

// Breaks at CR, LF or CR LF; a final break adds no empty entry but inner empty lines do:
// "a\r\n\nb" gives "a", "" and "b", while "a\r\n" gives only "a".
void TvlrParametrosCaptura::SetLines(const QString &AText)
{
    Clear(true);
    qsizetype start = 0;
    const qsizetype size = AText.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && AText[end] != u'\r' && AText[end] != u'\n')
            ++end;
        FLista.push_back({AText.mid(start, end - start), nullptr});
        if (end < size && AText[end] == u'\r' && end + 1 < size && AText[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

void TvlrParametrosCaptura::SetParamsText(const QString &AText)
{
    SetLines(AText);
}

bool TvlrParametrosCaptura::SaveToFile(const QString &AFileName, QString &AMsgError) const
{
    // An empty list returns false before the file is opened, so an existing file keeps its
    // content.
    if (FLista.empty()) {
        AMsgError = QStringLiteral("No fue posible guardar el archivo, debido a que la lista de parámetros se encuentra vacía");
        return false;
    }
    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EVlrError(QStringLiteral("No se puede crear el archivo \"%1\". %2").arg(AFileName, file.errorString()));
    const QByteArray bytes = ParamsText().toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EVlrError(QStringLiteral("No se puede escribir el archivo \"%1\". %2").arg(AFileName, file.errorString()));
    return true;
}

bool TvlrParametrosCaptura::LoadFromFile(const QString &AFileName)
{
    // Cleared before opening, so a file that cannot be opened or read still leaves the list empty.
    Clear(true);
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVlrError(QStringLiteral("No se puede abrir el archivo \"%1\". %2").arg(AFileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EVlrError(QStringLiteral("No se puede leer el archivo \"%1\". %2").arg(AFileName, file.errorString()));
    // UTF-8 as written by SaveToFile; a file a Windows program wrote in its ANSI code page is read
    // as Windows-1252. A byte-order mark of another editor is dropped.
    QString text = fbDecodeText(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    SetLines(text);
    return true;
}
