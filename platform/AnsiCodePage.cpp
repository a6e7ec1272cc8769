#include "AnsiCodePage.h"

#include <iconv.h>

#include <array>
#include <mutex>

namespace {

constexpr char kDefaultChar = '?';

// Code points 0x100 and above that have a Windows-1252 byte, looked up once through iconv.
struct HighTable
{
    std::array<char16_t, 128> unicodeOfByte{};   // byte 0x80 + i -> code point, 0 when undefined
};

const HighTable &highTable()
{
    static HighTable table;
    static std::once_flag once;
    std::call_once(once, [] {
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
        if (cd == iconv_t(-1))
            return;
        for (int i = 0; i < 128; ++i) {
            char in = char(0x80 + i);
            unsigned char out[4] = {};
            char *inPtr = &in;
            char *outPtr = reinterpret_cast<char *>(out);
            size_t inLeft = 1;
            size_t outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && outLeft == 2)
                table.unicodeOfByte[size_t(i)] = char16_t(out[0] | (out[1] << 8));
        }
        iconv_close(cd);
    });
    return table;
}

} // namespace

namespace AnsiCodePage {

QByteArray fromUnicode(const QString &text)
{
    const HighTable &table = highTable();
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
        for (int b = 0; b < 128; ++b) {
            if (table.unicodeOfByte[size_t(b)] == unit) {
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
