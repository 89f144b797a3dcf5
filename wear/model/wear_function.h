#pragma once

// The wear function of an element and the free routines around it:
// U(t) = Uo + 100 (exp(lambda (t - To)) - 1) percent, capped at 100.

// The value at calendar year t of the function with onset `to` (a calendar
// year), initial wear uo and rate lambda, rounded to 2 decimals.
double WearFunctionValue(double t, double uo, double to, double lambda);

// The age at which the function with onset `to` (years of age) reaches
// `level`, rounded to a whole year; -1 when lambda is below minIndex or the
// level cannot be reached (a logarithm of a value not above 0).
int WearLevelAge(double to, double uo, double level, double lambda, double minIndex);

// A fractional year rounded to the nearest whole year, halves to even.
int RoundYear(double year);

// The repair-action class of a wear: 1 up to 2.5, 2 up to 7.5, 3 up to 25,
// 4 up to 50, 5 above.
int GetDamageActionNo(double wear);
