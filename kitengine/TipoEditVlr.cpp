/*
 * Holds an edit's number set-up (whole digits, decimals, minimum decimals, and whether negatives,
 * separators and zero are shown) and formats, reads and filters its text. TextoAMostrar and
 * TextoFormateado turn a value into text through FormatearNumero. LeerTexto and ConvertirTexto
 * read the text back, as a real when there are decimals and as a 64-bit integer otherwise.
 * FiltrarTecla uses a TEstadoTecleo snapshot of the edit to decide, on each key press, whether a
 * key is kept, changed or dropped; a dropped key is returned as a null QChar.
 */
#include "TipoEditVlr.h"

#include "NumFuncsVlr.h"
#include "VlrError.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

TvlrTipoEdit::TvlrTipoEdit(QObject *aParent)
    : QObject(aParent)
{
}

void TvlrTipoEdit::SetteNumLongitud(int aValue)
{
    // Whole digits take priority: raising them so that they and the decimals together pass
    // kMaxDigitos cuts the decimals back.
    FteNumLongitud = std::clamp(aValue, 1, kMaxDigitos);
    if (FteNumLongitud + FteNumEscala > kMaxDigitos)
        SetteNumEscala(kMaxDigitos - FteNumLongitud);
}

void TvlrTipoEdit::SetteNumEscala(int aValue)
{
    // Decimals are capped at 8 and at what the whole digits leave. FteNumEscalaMin is left as it
    // was; only SetteNumEscalaMin clamps it to the scale.
    FteNumEscala = std::clamp(aValue, 0, 8);
    if (FteNumLongitud + FteNumEscala > kMaxDigitos)
        FteNumEscala = kMaxDigitos - FteNumLongitud;
}

void TvlrTipoEdit::SetteNumEscalaMin(int aValue)
{
    // The minimum is clamped against the scale current at the time of the call.
    FteNumEscalaMin = aValue < 0 ? 0 : std::min(aValue, FteNumEscala);
}

void TvlrTipoEdit::SetteNumValue(long double aValue)
{
    // When negatives are not accepted, a negative value is stored as its magnitude: -5 becomes 5.
    FteNumValue = !FteAceptaNegativos && aValue < 0 ? -aValue : aValue;
}

QString TvlrTipoEdit::TextoFormateado(long double aValue, bool aSinFoco) const
{
    if (!Numerico())
        return QString();
    // Zero-padding applies only to whole numbers; otherwise the code is "N". Both codes are
    // upper-case, so the display form is possible.
    const QString codigo = FteNumEscala == 0 && FteIntJustCeros ? QStringLiteral("J") : QStringLiteral("N");
    // The digit count passed is whole digits plus decimals: 6 and 2 give 8 digits with 2 decimals.
    // The display form is used only while unfocused and with FteNumComas set.
    return FormatearNumero(aSinFoco && FteNumComas, FteNumLongitud + FteNumEscala, FteNumEscala, aValue,
                           FteNumEscalaMin, codigo);
}

QString TvlrTipoEdit::TextoAMostrar(long double aValue, bool aSinFoco) const
{
    // Zero shows as empty text unless FtePresentaCero is set.
    if (FtePresentaCero || aValue != 0)
        return TextoFormateado(aValue, aSinFoco);
    return QString();
}

bool TvlrTipoEdit::LeerTexto(const QString &aTexto, long double *aValue) const
{
    // In an edit without decimals the text must be a plain integer, so "12.0" fails there.
    if (FteNumEscala > 0)
        return TextoAReal(aTexto, aValue);
    qint64 entero = 0;
    if (!TextoAEntero(aTexto, &entero))
        return false;
    *aValue = static_cast<long double>(entero);
    return true;
}

long double TvlrTipoEdit::ConvertirTexto(const QString &aTexto) const
{
    long double valor = 0;
    if (LeerTexto(aTexto, &valor))
        return valor;
    if (FteNumEscala > 0)
        throw EVlrError(QStringLiteral("'%1' no es un valor de punto flotante válido.").arg(aTexto));
    throw EVlrError(QStringLiteral("'%1' no es un valor entero válido.").arg(aTexto));
}

bool MenosPermitido(const TEstadoTecleo &aEstado)
{
    // With everything selected the minus replaces the whole text, so it is always allowed.
    if (aEstado.TodoSeleccionado)
        return true;
    // Otherwise only a single minus is allowed, and only when typed at the start.
    return !aEstado.Texto.contains(u'-') && aEstado.SelStart == 0;
}

bool SeparadorPermitido(const TEstadoTecleo &aEstado, QChar aSeparadorDecimal)
{
    return aEstado.TodoSeleccionado || !aEstado.Texto.contains(aSeparadorDecimal);
}

QChar MayusculaDeNombre(QChar aKey, int aSelStart)
{
    // Only an ASCII lower-case letter typed at the start is raised to upper case; 32 is the ASCII
    // gap between the cases.
    if (aSelStart == 0 && aKey >= u'a' && aKey <= u'z')
        return QChar(aKey.unicode() - 32);
    return aKey;
}

QChar SeparadorDecimalUsuario()
{
    const QString punto = QLocale::system().decimalPoint();
    // Only the first character of the locale's decimal point is used, and "." when it is empty.
    return punto.isEmpty() ? QChar(u'.') : punto.at(0);
}

QChar FiltrarTecla(const TvlrTipoEdit &aTipo, QChar aKey, const TEstadoTecleo &aEstado, QChar aSeparadorDecimal)
{
    // Backspace (8) passes in every kind of edit.
    if (aKey == QChar(8))
        return aKey;
    if (aTipo.Numerico()) {
        // The separator counts only in edits with decimals; in an integer edit it is refused like
        // any other non-digit.
        const bool separador = aTipo.teNumEscala() > 0 && aKey == aSeparadorDecimal;
        const bool cifra = aKey >= u'0' && aKey <= u'9';
        if (aKey == u'-') {
            if (!aTipo.teAceptaNegativos() || !MenosPermitido(aEstado))
                return QChar();
        } else if (separador) {
            if (!SeparadorPermitido(aEstado, aSeparadorDecimal))
                return QChar();
        } else if (!cifra) {
            // Any other key, letters included, is dropped in a numeric edit.
            return QChar();
        }
        return aKey;
    }
    if (aTipo.teNombre())
        return MayusculaDeNombre(aKey, aEstado.SelStart);
    return aKey;
}
