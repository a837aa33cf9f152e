// Network solve of the channel network program: per coolant circuit, the part of the network its
// inlet reaches, the nodal pressures under a smooth-pipe friction law, and the flow and pressure
// rise of its baffles and bubblers.
#pragma once

void vSolveManifolds();          // every circuit, then the isolated-element check (D5009)
void vBuildNodeElementLists();   // gPipe.first_element / element_of
void vTraceManifold();           // marks the current circuit's nodes and elements (D5010, D4004)
void vSolveNodalPressure();      // pressure iteration of the current circuit
void vBaffleBubblerFlow(int j);  // flow and tip pressure of baffle or bubbler element j

// One step of the Karman-Nikuradse smooth-pipe law in Fanning form,
// 1/sqrt(f) = 4 log10(Re sqrt(f)) - 0.4, from the previous f. Keeps the previous f where the law
// gives no finite f at most 1: Re = 0, Re sqrt(f) at, below or just above 10^0.1 (where the division
// by 1/sqrt(f) = 0 or close to it would blow up).
double dFrictionStep(double reynolds, double friction);

// Resistance of a pipe: the Darcy-Weisbach drop with the Fanning factor f is R f Q^2,
// R = 32 rho L / (pi^2 D^5).
double dPipeResistance(double density, double length, double diameter);

// Reynolds number of a flow rate in a pipe, 4 rho Q / (pi mu D).
double dReynolds(double flow, double density, double viscosity, double diameter);

// Pressure rise of a baffle or bubbler carrying `flow`, with the friction factor iterated to the
// smooth-pipe law at that flow.
double dBaffleRise(double flow, double density, double viscosity, double length, double diameter);
