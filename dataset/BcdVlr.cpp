#include "BcdVlr.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

using Wide = __int128;

constexpr int kMaxScale = 18;

// Digits beyond these cannot matter: 64 bits hold 19 digits, so a value with more integral digits
// does not fit, and decimals past the scale only decide the rounding.
bool FitsInt64(Wide aValue)
{
    return aValue >= Wide(std::numeric_limits<qint64>::min()) && aValue <= Wide(std::numeric_limits<qint64>::max());
}

Wide Pow10(int aExponent)
{
    Wide result = 1;
    for (int i = 0; i < aExponent; ++i)
        result *= 10;
    return result;
}

// Parses sign, digits, point and exponent; digits are brought to aScale decimals (-1: as written),
// rounding the first dropped digit halves away from zero.
bool Parse(const QString &aText, int aScale, TBcd &aOut)
{
    const QString text = aText.trimmed();
    int pos = 0;
    const int size = static_cast<int>(text.size());
    bool negative = false;
    if (pos < size && (text.at(pos) == u'+' || text.at(pos) == u'-'))
        negative = text.at(pos++) == u'-';
    QString digits;
    int decimals = 0;
    bool point = false;
    bool any = false;
    for (; pos < size; ++pos) {
        const QChar c = text.at(pos);
        if (c >= u'0' && c <= u'9') {
            any = true;
            if (digits.isEmpty() && c == u'0' && !point)
                continue; // leading zeros of the integral part
            digits += c;
            if (point)
                ++decimals;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    int exponent = 0;
    if (pos < size && (text.at(pos) == u'e' || text.at(pos) == u'E')) {
        ++pos;
        bool ok = false;
        exponent = text.mid(pos).toInt(&ok);
        if (!ok || exponent < -1000 || exponent > 1000)
            return false;
        pos = size;
    }
    if (pos != size)
        return false;
    // digits * 10^(exponent - decimals)
    int scale = decimals - exponent;
    // Leading zeros of the decimals say nothing about the size of the value.
    int first = 0;
    while (first < digits.size() && digits.at(first) == u'0')
        ++first;
    digits = digits.mid(first);
    const int target = aScale >= 0 ? aScale : std::clamp(scale, 0, kMaxScale);
    // Integral digits at the target scale: more than 19 cannot fit.
    const int significant = static_cast<int>(digits.size()) - scale + target;
    if (significant > 20)
        return false;
    Wide magnitude = 0;
    int kept = static_cast<int>(digits.size()) - std::max(0, scale - target);
    bool roundUp = false;
    for (int i = 0; i < std::max(kept, 0); ++i)
        magnitude = magnitude * 10 + (digits.at(i).unicode() - u'0');
    if (kept >= 0 && kept < digits.size())
        roundUp = digits.at(kept) >= u'5';
    // Fewer decimals written than the target: append zeros.
    for (int i = scale; i < target; ++i)
        magnitude *= 10;
    if (roundUp)
        ++magnitude;
    const Wide signedValue = negative ? -magnitude : magnitude;
    if (!FitsInt64(signedValue))
        return false;
    aOut.value = static_cast<qint64>(signedValue);
    aOut.scale = target;
    return true;
}

const bool kConvertersRegistered = (RegisterBcdConverters(), true);

} // namespace

void RegisterBcdConverters()
{
    static const bool done = [] {
        QMetaType::registerConverter<TBcd, QString>(&TBcd::toString);
        QMetaType::registerConverter<TBcd, double>(&TBcd::toDouble);
        QMetaType::registerConverter<TBcd, qlonglong>([](const TBcd &aBcd) {
            qint64 result = 0;
            aBcd.toInteger(result);
            return static_cast<qlonglong>(result);
        });
        return true;
    }();
    Q_UNUSED(done);
    Q_UNUSED(kConvertersRegistered);
}

QString TBcd::toString() const
{
    if (scale <= 0)
        return QString::number(value);
    const bool negative = value < 0;
    // Through unsigned so that the smallest qint64 keeps its digits.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(magnitude);
    if (digits.size() <= scale)
        digits = QString(scale - digits.size() + 1, u'0') + digits;
    digits.insert(digits.size() - scale, u'.');
    return negative ? u'-' + digits : digits;
}

double TBcd::toDouble() const
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    // Two exactly held numbers divide with one rounding, as reading the text would.
    constexpr qint64 kExact = qint64(1) << 53;
    if (scale >= 0 && scale <= kMaxScale && value > -kExact && value < kExact)
        return static_cast<double>(value) / kPow10[scale];
    return toString().toDouble();
}

bool TBcd::toInteger(qint64 &out) const
{
    TBcd whole;
    if (!rescaled(0, whole))
        return false;
    out = whole.value;
    return true;
}

bool TBcd::fromString(const QString &text, TBcd &out)
{
    return Parse(text, -1, out);
}

bool TBcd::fromString(const QString &text, int aScale, TBcd &out)
{
    return Parse(text, std::clamp(aScale, 0, kMaxScale), out);
}

bool TBcd::fromDouble(double number, int aScale, TBcd &out)
{
    if (!std::isfinite(number))
        return false;
    return Parse(QString::number(number, 'g', QLocale::FloatingPointShortest), aScale, out);
}

bool TBcd::rescaled(int aScale, TBcd &out) const
{
    aScale = std::clamp(aScale, 0, kMaxScale);
    Wide result = value;
    if (aScale >= scale) {
        result *= Pow10(aScale - scale);
    } else {
        const Wide divisor = Pow10(scale - aScale);
        const Wide quotient = result / divisor;
        const Wide remainder = result % divisor;
        result = quotient;
        // Halves away from zero.
        if (2 * (remainder < 0 ? -remainder : remainder) >= divisor)
            result += value < 0 ? -1 : 1;
    }
    if (!FitsInt64(result))
        return false;
    out.value = static_cast<qint64>(result);
    out.scale = aScale;
    return true;
}

bool TBcd::operator==(const TBcd &other) const
{
    const int common = std::max(scale, other.scale);
    return Wide(value) * Pow10(common - scale) == Wide(other.value) * Pow10(common - other.scale);
}

bool TBcd::operator<(const TBcd &other) const
{
    const int common = std::max(scale, other.scale);
    return Wide(value) * Pow10(common - scale) < Wide(other.value) * Pow10(common - other.scale);
}
