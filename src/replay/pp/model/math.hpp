// Numeric helpers the performance formulas share.
#pragma once

#include <cmath>

namespace pp {

// The inverse error function: a closed-form first guess refined by Newton steps on std::erf.
inline double erf_inv(double x) {
  // Newton steps on erf from a closed-form first guess; enough for the deviation estimate.
  if (x <= -1) return -HUGE_VAL;
  if (x >= 1) return HUGE_VAL;
  double w = -std::log((1.0 - x) * (1.0 + x));
  double p;
  if (w < 5.0) {
    w -= 2.5;
    p = 2.81022636e-08;
    p = 3.43273939e-07 + p * w;
    p = -3.5233877e-06 + p * w;
    p = -4.39150654e-06 + p * w;
    p = 0.00021858087 + p * w;
    p = -0.00125372503 + p * w;
    p = -0.00417768164 + p * w;
    p = 0.246640727 + p * w;
    p = 1.50140941 + p * w;
  } else {
    w = std::sqrt(w) - 3.0;
    p = -0.000200214257;
    p = 0.000100950558 + p * w;
    p = 0.00134934322 + p * w;
    p = -0.00367342844 + p * w;
    p = 0.00573950773 + p * w;
    p = -0.0076224613 + p * w;
    p = 0.00943887047 + p * w;
    p = 1.00167406 + p * w;
    p = 2.83297682 + p * w;
  }
  double r = p * x;
  for (int i = 0; i < 3; ++i) {
    double err = std::erf(r) - x;
    r -= err / (2.0 / std::sqrt(3.14159265358979323846) * std::exp(-r * r));
  }
  return r;
}


}  // namespace pp
