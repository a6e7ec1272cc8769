#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// An ordered list of named text values that a capture screen proposes as defaults. Each line is
// name=value; a line "@Pre:name=P|U" says whether the configured value (P) or the value the user
// captured last (U) wins. Values are kept on one line: line breaks are stored as a marker.
//
// An entry may carry one attached object, which the list owns through a std::unique_ptr: it is
// freed when its entry is deleted, when another object replaces it, by Clear(true), by assigning
// ParamsText, by LoadFromFile and by destruction. Clear(false) hands the objects back to whoever
// holds their pointers without freeing them.
class TvlrParametrosCaptura
{
public:
    TvlrParametrosCaptura();
    ~TvlrParametrosCaptura();
    TvlrParametrosCaptura(const TvlrParametrosCaptura &) = delete;
    TvlrParametrosCaptura &operator=(const TvlrParametrosCaptura &) = delete;

    static const QString PrefijoPrecedencia; // "@Pre:"

    void SetParamValue(const QString &AParamName, const QString &AParamValue,
                       const QString &APrecedencia = QString());
    void SetParamPrecedencia(const QString &AParamName, const QString &APrecedencia);
    // Takes ownership of AObjeto.
    void SetParamObject(const QString &AParamName, QObject *AObjeto);

    QString GetParamName(int Index) const;
    QString GetParamValue(const QString &AParamName) const;
    QString GetParamValue(int Index) const;
    QString GetParamPrecedencia(const QString &AParamName) const;
    QString GetParamPrecedencia(int Index) const;
    QObject *GetParamObject(const QString &AParamName) const;
    QObject *GetParamObject(int Index) const;

    void DeleteParam(const QString &AParamName);
    void Clear(bool LiberarObjetos);
    bool ParamExists(const QString &AParamName) const;
    QString CalcParamDefault(const QString &AParamName, const QString &UltimoValorCapturado) const;

    // Every line followed by CR LF.
    QString ParamsText() const;
    void SetParamsText(const QString &AText);

    // False with AMsgError set when there is nothing to save; file errors raise EVlrError.
    bool SaveToFile(const QString &AFileName, QString &AMsgError) const;
    bool LoadFromFile(const QString &AFileName);

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }
    QString PrecedenciaDefault() const { return FPrecedenciaDefault; }
    void SetPrecedenciaDefault(const QString &AValue) { FPrecedenciaDefault = AValue; }
    int Count() const { return static_cast<int>(FLista.size()); }

    // The stored (one-line) form of a value and of a name.
    static QString EscaparValor(const QString &AValue);
    static QString EscaparNombre(const QString &AName);
    static QString DesescaparValor(const QString &AValue);

private:
    struct TEntrada {
        QString Linea;
        std::unique_ptr<QObject> Objeto;
    };

    int IndexOfName(const QString &AStoredName) const;
    QString NameOfLine(int Index) const;
    QString StoredValue(int Index) const;
    // Creates or updates the entry of an already escaped name.
    void StoreValue(const QString &AStoredName, const QString &AStoredValue);
    void SetLines(const QString &AText);

    std::vector<TEntrada> FLista;
    QString FPrecedenciaDefault;
    bool FCaseSensitive = false;
};
