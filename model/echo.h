// What the input readers of every program write into the report around the values they read:
// the heading of an input stage and the continuation after an echoed value (its degF, psi or
// ounces equivalent). The value itself is echoed by the labelled-value reader (runtime/labelled.h).
#pragma once

// The heading of an input stage: `breaks_before` report lines "<br>", "<b>", the title on console
// and report, "</b>", then `breaks_after` lines "<br>". Titles are the programs' own texts, e.g.
// "\n # Process information ......       \n".
void vStageHeading(int breaks_before, const char* title, int breaks_after);

// The continuation of a value line in the held report stream.
enum class ValueTail {
  kNone,         // nothing (the line ends with its echo)
  kLineEnd,      // "\n"
  kFahrenheit,   // " (%6.2le oF)\n", the value in degC
  kPsi,          // " (%6.2le psi)\n", the value in MPa
  kOunces,       // " (%6.2le Ounces/sec)\n", the value in cm3/s
};
void vValueTail(ValueTail tail, double value);
