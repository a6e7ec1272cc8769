#pragma once

// Number routines of the suite. CompararConPrecision lives with the widget-free number
// routines and is reached through this header as well.
#include "NumFuncsVlr.h"

// Nearest integer, halves to even: the kit's rounding everywhere.
int RedondearPar(double aValor);

// a * b / c taken to the nearest integer (halves to even); -1 when c is 0.
int MulDiv(int a, int b, int c);
