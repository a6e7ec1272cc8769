/*
 * Rounding to the nearest integer, halves to even, and multiply-then-divide rounded likewise.
 */
#include "NumFuncs.h"

#include <cmath>

int RedondearPar(double aValor)
{
    return static_cast<int>(std::nearbyint(aValor));
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // Done in double, so a*b cannot overflow int: 1*5/2 = 2.5 gives 2.
    return RedondearPar(static_cast<double>(a) * b / c);
}
