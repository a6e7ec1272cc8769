#include "AnsiCodePage.h"

#include <array>

namespace {

constexpr char kDefaultChar = '?';

// Bytes 0x80-0x9F of Windows-1252 and the code points they stand for (0: the byte is undefined);
// 0xA0-0xFF are the code points of the same number.
constexpr std::array<char16_t, 32> kUnicodeOfByte = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

namespace AnsiCodePage {

QByteArray fromUnicode(const QString &text)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            result.append(char(unit));
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;   // one character outside the code page
            result.append(kDefaultChar);
            continue;
        }
        char mapped = kDefaultChar;
        for (size_t b = 0; b < kUnicodeOfByte.size(); ++b) {
            if (kUnicodeOfByte[b] == unit) {
                mapped = char(0x80 + b);
                break;
            }
        }
        // The five bytes the code page leaves undefined map to the same C1 control points.
        if (mapped == kDefaultChar && (unit == 0x81 || unit == 0x8D || unit == 0x8F || unit == 0x90 || unit == 0x9D))
            mapped = char(unit);
        result.append(mapped);
    }
    return result;
}

} // namespace AnsiCodePage
