/*
 * Walks inward from both ends while the UTF-16 unit is at most 0x20, then keeps the middle: "\t a
 * b \n" gives "a b", and an all-blank text gives empty.
 */
#include "TextVlr.h"

QString TrimControl(const QString &aText)
{
    qsizetype first = 0;
    qsizetype last = aText.size();
    while (first < last && aText.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && aText.at(last - 1).unicode() <= 0x20)
        --last;
    return aText.mid(first, last - first);
}
