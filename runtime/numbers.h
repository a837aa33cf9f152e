// Numbers as the input files write them. Every reader takes its reals and integers through these,
// so that what counts as a number is decided in one place: plain decimal notation only (an
// optional sign, digits with an optional decimal point, an optional exponent). The C library's
// strtod also reads hexadecimal ("0x7fffffff", "0x1p3"), "inf" and "nan", which no input file of
// the suite holds and which would pass as values.
#pragma once

// Reads a decimal real after optional blanks (spaces, tabs) from `text`. Sets *end past the number
// and returns its value; when `text` holds no decimal number there, *end = text and 0 is returned.
// A number whose magnitude overflows comes back as +-inf (callers that need finite values test it).
double dDecimalReal(const char* text, const char** end);

// The same for a field that must be a number and nothing else: false when `field` is not one
// decimal real (leading and trailing blanks allowed) or when the value is not finite.
bool bParseDecimalReal(const char* field, double& value);
