#pragma once
// Typed numbers may use the letter k as the decimal point of a value in thousands: "2k5" is 2500.

// A lower-case k wins over an upper-case K wherever it stands; without either the text is read
// as atof reads it, in the C locale, with U+2212 read as a minus sign. False, value untouched,
// when the text holds no number (no digit where the number would start, a null text).
bool ParseNumberWithK(const char* text, double& value);

// Makes ParseNumberWithK the rule by which every parameter reads typed numbers.
void InstallParseNumberWithK();
