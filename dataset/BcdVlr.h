#pragma once

#include <QMetaType>
#include <QString>

// An exact decimal: value * 10^-scale ("12.50" is {1250, 2}). NUMERIC and DECIMAL values travel in
// it from the database to the fields and back, never through a double, so every digit a column
// holds (up to 64 bits at its scale) survives a read, a display and a post.
struct TBcd
{
    qint64 value = 0;
    int scale = 0;

    // Every digit of the scale, "." as decimal point: {1250, 2} is "12.50", {-1, 4} "-0.0001".
    QString toString() const;
    // The double nearest to the exact value.
    double toDouble() const;
    // Rounded to an integer, halves away from zero; false when the result does not fit 64 bits.
    bool toInteger(qint64 &out) const;

    // Parses "-12.5", "+3", "0.007", "1e+16"; the value keeps the digits as written, the scale
    // being the number of decimals written (an exponent shifts it). False for anything else or
    // when the digits do not fit 64 bits.
    static bool fromString(const QString &text, TBcd &out);
    // The same text brought to aScale decimals, rounding extra decimals halves away from zero (as
    // the server does with a text it converts); false when the result does not fit 64 bits.
    static bool fromString(const QString &text, int aScale, TBcd &out);
    // A double through its shortest decimal form (0.1 is "0.1", not 0.1000000000000000055...).
    static bool fromDouble(double number, int aScale, TBcd &out);
    // This value at aScale decimals, rounding halves away from zero; false when it does not fit.
    bool rescaled(int aScale, TBcd &out) const;

    // Numeric comparison whatever the scales: {150, 2} == {15, 1}.
    bool operator==(const TBcd &other) const;
    bool operator<(const TBcd &other) const;
    bool operator!=(const TBcd &other) const { return !(*this == other); }
};
Q_DECLARE_TYPEINFO(TBcd, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(TBcd)

// Lets a QVariant holding a TBcd convert to text, double and integer; runs once, at load too.
void RegisterBcdConverters();
