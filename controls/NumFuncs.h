#pragma once

// Number routines of the suite.

// Sign (-1, 0 or 1) of a - b once the difference is taken to a multiple of aStep.
// Two values compare equal when they differ by less than about half a step.
int CompararConPrecision(double a, double b, double aStep);

// Nearest integer, halves to even: the kit's rounding everywhere.
int RedondearPar(double aValor);

// a * b / c taken to the nearest integer (halves to even); -1 when c is 0.
int MulDiv(int a, int b, int c);
