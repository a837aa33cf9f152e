// Allocation of the model arrays: each step runs once, sizes the arrays of its group from the
// counts read (with the spare slots of records.h) and sets their initial values.
#pragma once

void vAllocateModelArrays();             // after the part geometry header
void vAllocateFiberAndPackingTables();   // after the part geometry reader
void vAllocateThermosetTables();         // after the fibre and packing tables

// Slot counts of the arrays for the counts read (a count of 0 or less gives the spare slots only,
// so that the data-structure checks can report it).
int nElementSlots();   // E + 101 (E + 1 + the injection gate count where that is above 100)
int nNodeSlots();      // N + 122
