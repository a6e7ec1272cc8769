#include "NumFuncs.h"

#include <cmath>

int CompararConPrecision(double a, double b, double aStep)
{
    const double v = a - b;
    const double q = std::fabs(v) / aStep;
    // The threshold sits a hair below one half, so a difference of exactly half a
    // step already counts as a whole one.
    double t = 0.499;
    if (aStep >= 0.0001)
        t = 0.499999;
    else if (aStep >= 0.00001)
        t = 0.4999;
    double whole = 0;
    const double fraction = std::modf(q, &whole);
    if (fraction >= t)
        whole += 1;
    const double result = (v > 0 ? 1 : (v < 0 ? -1 : 0)) * aStep * whole;
    return result > 0 ? 1 : (result < 0 ? -1 : 0);
}

int RedondearPar(double aValor)
{
    return static_cast<int>(std::nearbyint(aValor));
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    return RedondearPar(static_cast<double>(a) * b / c);
}
