// Decimal-only number reading (see numbers.h).
#include "runtime/numbers.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool bDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double dDecimalReal(const char* text, const char** end) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  while (bDigit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (bDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) {
    *end = text;
    return 0.0;
  }
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (bDigit(*q)) {
      while (bDigit(*q)) ++q;
      p = q;
    }
  }
  // strtod on exactly the decimal text: it can no longer take a hexadecimal or named form.
  const std::string number(start, p);
  *end = p;
  return std::strtod(number.c_str(), nullptr);
}

bool bParseDecimalReal(const char* field, double& value) {
  const char* end = nullptr;
  const double v = dDecimalReal(field, &end);
  if (end == field) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}
