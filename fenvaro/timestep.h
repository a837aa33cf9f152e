// Time-step control of the filling program: once per pass of the time loop it chooses how the step
// is driven (flow-rate or pressure control, the ram-speed and pack/hold profiles, switch-over,
// valve-gate windows, the common inlet of valve gates, the packing time steps) and advances the
// time through the fill step.
#pragma once

#include "fenvaro/records.h"

constexpr int kFlowRateControl = 1;   // control modes
constexpr int kPressureControl = 2;

// Working gate flags.
constexpr int kGateOpen = 2;              // an open injection gate (above 1: injection gate)
constexpr int kGatePlain = 1;             // a gate of the plain kind
constexpr int kGateClosed = -1;           // a valve gate closed by its window
constexpr int kGateSwitchedOff = -10;     // a gate switched off
constexpr int kGateOnCommonInlet = -20;   // a valve gate fed through the common inlet node

constexpr double kMinInletPressure = 1e6;   // dyn/cm2, floor of the inlet pressure after a step

void vAdvanceTimeStep();

// The end of holding: the packing time has passed the holding time by the step length and 0.01 s.
// From then on the gates are released (inlet pressure 0, no gate flow) in every later step.
bool bHoldingEnded();
void vApplyProcessProfile();
void vSetPackingTimeStep();

// Value of a ram-speed or pack/hold profile at x (linear between the points, the end segments
// extended). A profile of one point is constant; two points on the same abscissa make a step.
double dProfileValue(const ProcessProfile& profile, double x);

// Area under a profile by the trapezoid rule over its points (a one-point profile counts as
// constant over the unit interval).
double dProfileArea(const ProcessProfile& profile);

// Packing time step (s) after `steps_since_full` steps with the cavity full.
double dPackingTimeStep(int steps_since_full);

// Fill percentage m inside the window [open, close], bounds included.
bool bInsideWindow(double m, int open, int close);
