#pragma once
// Typed numbers may use the letter k as the decimal point of a value in thousands: "2k5" is 2500.

// A lower-case k wins over an upper-case K wherever it stands; without either the text is read
// as atof reads it. A null text reads as 0.
double ParseNumberWithK(const char* text);

// Makes ParseNumberWithK the rule by which every parameter reads typed numbers.
void InstallParseNumberWithK();
