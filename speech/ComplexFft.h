#pragma once

// In-place radix-2 forward FFT (unnormalised, natural order in and out) of n complex
// values held in separate real and imaginary arrays. n must be a power of two from
// 2 to 1024; returns 0, or -1 with both arrays untouched for any other n.
int ComplexFft(float* re, float* im, int n);
