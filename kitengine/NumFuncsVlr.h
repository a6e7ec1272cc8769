#pragma once

#include <QString>
#include <QtGlobal>

// Number routines of the suite: rounding at a precision, display and editing texts of a number, and
// the reading of a typed number. Texts follow the process-wide number format (FormatSettings).

// aValor taken to a multiple of aPaso: sign × aPaso × r, where r is the whole part of |aValor| ÷ aPaso,
// plus one when the fraction is at least a hair under one half (0.499999; 0.4999 for steps below
// 0.0001, 0.499 below 0.00001). The sign of RedondearConPrecision(a − b, step) is how two values
// compare at that step.
long double RedondearConPrecision(long double aValor, long double aPaso);

// Sign (-1, 0 or 1) of a - b once the difference is taken to a multiple of aPaso. Two values
// compare equal when they differ by less than about half a step (two scales at a step of 0.01
// are equal when they differ by less than about 0.005).
int CompararConPrecision(long double a, long double b, long double aPaso);

// Text of aValor for an edit with aDigitos digits in all, aDecimales of them after the point.
// aPresentacion asks for the display form (shown while the edit has no focus); a code with no
// upper-case letter always gives the editing form. Codes (any mix): "N" thousands separators, "F"
// plain fixed point, "J" zero-padded integer of aDigitos figures, "C" empty text for zero.
// Display form: the value with at least aDecimalesMin and at most aDecimales decimals, or "Error"
// when it does not fit the digits. Editing form: the value with no trailing zeros, ready to be
// typed over. Digits outside 1..18 and decimals outside 0..18 are taken to the nearest end.
QString FormatearNumero(bool aPresentacion, int aDigitos, int aDecimales, long double aValor, int aDecimalesMin,
                        const QString &aFormato);

// A typed real in the process format: blanks around, an optional sign, digits with at most one
// decimal separator, an optional exponent. No thousands separators. False for anything else, or a
// value out of range.
bool TextoAReal(const QString &aTexto, long double *aValor);

// A typed integer: blanks around, an optional sign, decimal digits that fit 64 bits.
bool TextoAEntero(const QString &aTexto, qint64 *aValor);
