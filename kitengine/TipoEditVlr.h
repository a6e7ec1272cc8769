#pragma once

#include <QChar>
#include <QObject>
#include <QString>

// The typing rules of the kit's unbound edit: text or numeric, how many integer and decimal digits,
// how the value is shown. A form sets them per edit through the edit's TipoEdit property.
class TvlrTipoEdit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TTipoEdit teTipo READ teTipo WRITE SetteTipo)
    Q_PROPERTY(int teNumLongitud READ teNumLongitud WRITE SetteNumLongitud)
    Q_PROPERTY(int teNumEscala READ teNumEscala WRITE SetteNumEscala)
    Q_PROPERTY(int teNumEscalaMin READ teNumEscalaMin WRITE SetteNumEscalaMin)
    Q_PROPERTY(bool teIntJustCeros READ teIntJustCeros WRITE SetteIntJustCeros)
    Q_PROPERTY(bool teAceptaNegativos READ teAceptaNegativos WRITE SetteAceptaNegativos)
    Q_PROPERTY(bool teNombre READ teNombre WRITE SetteNombre)
    Q_PROPERTY(bool teLeftAlignment READ teLeftAlignment WRITE SetteLeftAlignment)
    Q_PROPERTY(bool teNumComas READ teNumComas WRITE SetteNumComas)
    Q_PROPERTY(bool tePresentaCero READ tePresentaCero WRITE SettePresentaCero)

public:
    enum TTipoEdit { teDefault = 0, teNumerico = 1 };
    Q_ENUM(TTipoEdit)

    // Integer and decimal digits together never exceed this.
    static constexpr int kMaxDigitos = 18;

    explicit TvlrTipoEdit(QObject *aParent = nullptr);

    TTipoEdit teTipo() const { return FteTipo; }
    void SetteTipo(TTipoEdit aValue) { FteTipo = aValue; }
    bool Numerico() const { return FteTipo == teNumerico; }

    int teNumLongitud() const { return FteNumLongitud; }
    // 1 to 18; the decimals give way when both would exceed 18 digits.
    void SetteNumLongitud(int aValue);
    int teNumEscala() const { return FteNumEscala; }
    // 0 to 8, and no more than 18 digits with the integer ones.
    void SetteNumEscala(int aValue);
    int teNumEscalaMin() const { return FteNumEscalaMin; }
    // 0 to the current number of decimals; a later change of the decimals leaves it as it is.
    void SetteNumEscalaMin(int aValue);

    bool teIntJustCeros() const { return FteIntJustCeros; }
    void SetteIntJustCeros(bool aValue) { FteIntJustCeros = aValue; }
    bool teAceptaNegativos() const { return FteAceptaNegativos; }
    void SetteAceptaNegativos(bool aValue) { FteAceptaNegativos = aValue; }
    bool teNombre() const { return FteNombre; }
    void SetteNombre(bool aValue) { FteNombre = aValue; }
    bool teLeftAlignment() const { return FteLeftAlignment; }
    void SetteLeftAlignment(bool aValue) { FteLeftAlignment = aValue; }

    long double teNumValue() const { return FteNumValue; }
    // A negative value is kept as its absolute value unless negatives are accepted.
    void SetteNumValue(long double aValue);

    bool teNumComas() const { return FteNumComas; }
    void SetteNumComas(bool aValue) { FteNumComas = aValue; }
    bool tePresentaCero() const { return FtePresentaCero; }
    void SettePresentaCero(bool aValue) { FtePresentaCero = aValue; }

    // The edit's text for aValue: the display form when aSinFoco (and thousands separators are
    // on), else the editing form. A text edit shows no number: empty text.
    QString TextoFormateado(long double aValue, bool aSinFoco) const;
    // The show rule: a zero value shows as empty text when zero is not shown.
    QString TextoAMostrar(long double aValue, bool aSinFoco) const;
    // Reads a numeric edit's text: a real when there are decimals, else an integer.
    bool LeerTexto(const QString &aTexto, long double *aValue) const;
    // The same, raising the conversion error for a text that does not read.
    long double ConvertirTexto(const QString &aTexto) const;

private:
    TTipoEdit FteTipo = teDefault;
    int FteNumLongitud = 15;
    int FteNumEscala = 2;
    int FteNumEscalaMin = 2;
    bool FteIntJustCeros = false;
    bool FteAceptaNegativos = false;
    bool FteNombre = false;
    bool FteLeftAlignment = true;
    long double FteNumValue = 0;
    bool FteNumComas = true;
    bool FtePresentaCero = true;
};

// What the edit sees of itself when a character is typed.
struct TEstadoTecleo
{
    QString Texto;
    int SelStart = 0;          // caret, or start of the selection
    bool TodoSeleccionado = false;
};

// The character that reaches a kit edit for a typed aKey, or a null character when the key is
// refused (the edit beeps). Backspace passes; control keys are not filtered here.
QChar FiltrarTecla(const TvlrTipoEdit &aTipo, QChar aKey, const TEstadoTecleo &aEstado, QChar aSeparadorDecimal);

// Rules every kit edit shares.
// A minus sign is typed only at the start and once, or over the whole text.
bool MenosPermitido(const TEstadoTecleo &aEstado);
// A decimal separator is typed once, or over the whole text.
bool SeparadorPermitido(const TEstadoTecleo &aEstado, QChar aSeparadorDecimal);
// A name's first letter: "a" to "z" typed at the start becomes its capital; any other key stays.
QChar MayusculaDeNombre(QChar aKey, int aSelStart);
// The decimal separator of the user's own regional settings, which key filters go by (the process
// format may differ).
QChar SeparadorDecimalUsuario();
