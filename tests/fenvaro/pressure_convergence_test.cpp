// What the pressure iteration's numerical settings may change and what not: a shear-thinning fill
// converges at every relaxation factor to the same pressures (and at two tolerances within the
// looser one), a Newtonian fill at 1.0 takes one solve and one confirming iteration per step, and
// the packing of a disk in which nothing cools conserves the mass that enters through the gate.
#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <vector>

#include "fenvaro/fill.h"
#include "fenvaro/pressure.h"
#include "fenvaro/records.h"
#include "model/material.h"
#include "model/units.h"
#include "tests/fenvaro/fillsolve_support.h"

using namespace filltest;

namespace {

// The sample job's melt: Cross-WLF viscosity and the two-domain Tait specific volume.
void vSetSampleMelt(bool shear_thinning) {
  auto& v = gMaterial.viscosity[1];
  if (shear_thinning) {
    v.code = 7;
    v.c[1] = 1.7e14, v.c[2] = 263.15, v.c[3] = 0.0, v.c[4] = 27.85, v.c[5] = 51.6, v.c[6] = 2.6e5, v.c[7] = 0.285;
  }
  auto& pvt = gMaterial.pvt[1];
  pvt.code = 13;
  const double tait[14] = {0,       1.279,  9.10e-04, 7.60e+08, 4.70e-03, 1.1435, 3.50e-04,
                           2.00e+09, 4.20e-03, 408.15, 2.20e-08, 6.00e-02, 0.100, 1.00e-09};
  for (int k = 1; k <= 13; ++k) pvt.c[k] = tait[k];
  gCompute.flow_index_cap = dFlowIndex(1, v.code);
}

double dDensity(double p, double T) {
  double rho = 0.0, drho = 0.0, transition = 0.0;
  vDensity(1, p, static_cast<float>(T), gMaterial.pvt[1].code, rho, drho, transition);
  return rho;
}

struct FillOutcome {
  double gate_pressure = 0.0;   // dyn/cm2, at the end of filling
  int iterations = 0;           // fixed-point iterations of the whole fill
  int most_iterations = 0;      // of one step
  int unconverged = 0;          // steps that ended unconverged
  int steps = 0;
};

}  // namespace

// The shear-thinning melt of the sample (flow index 0.285) fills a centre-gated disk at 40 cm3/s
// in a 50 oC mould. Its fixed-point map overshoots: a factor above about 0.57 once made every step
// end at the iteration limit (at 1.0 with a gate pressure far too low). Each setting now gives the
// same end-of-fill gate pressure, every step converged; the settings change the work only.
TEST_F(FillSolveTest, ShearThinningFillConvergesAtAnyRelaxation) {
  struct Setting {
    double relaxation, tolerance;
  };
#ifdef SUITE_SANITIZED_BUILD
  // Under the sanitizers the whole table on the finer disk takes about two minutes.
  const std::vector<Setting> settings{{0.5, 1e-4}, {0.5, 1e-3}, {1.0, 1e-3}};
  const int rings = 16, sectors = 48;
#else
  const std::vector<Setting> settings{{0.5, 1e-4}, {0.5, 1e-3}, {0.7, 1e-3}, {1.0, 1e-3}, {1.5, 1e-3}};
  const int rings = 24, sectors = 64;
#endif
  std::vector<FillOutcome> outcomes;
  for (const Setting& s : settings) {
    SCOPED_TRACE(testing::Message() << "relaxation " << s.relaxation << ", tolerance " << s.tolerance);
    Prepare(pretest::DiskGeometry(rings, sectors, 10.0, 0.2), inputtest::BoundaryFile(kGateAtNode1),
            {{31003, 50.0}, {31005, 80.0}, {31006, 100.0}}, {{3, s.tolerance}, {5, s.relaxation}, {7, 50}, {8, 10}});
    vSetSampleMelt(true);
    gProcess.switch_over_fraction = 2.0;
    FillOutcome o;
    o.steps = Run([&] {
      o.iterations += gStep.iterations;
      o.most_iterations = std::max(o.most_iterations, gStep.iterations);
      if (gStep.converged != 1) ++o.unconverged;
      o.gate_pressure = dNodePressure(1);
    });
    EXPECT_GT(o.steps, rings / 2);
    EXPECT_EQ(o.unconverged, 0);
    EXPECT_LE(o.most_iterations, 50);
    EXPECT_EQ(gStep.failed_solves, 0);
    outcomes.push_back(o);
  }
  const double reference = outcomes[0].gate_pressure;   // the tightest tolerance
  ASSERT_GT(reference, 1e6);
  for (size_t k = 1; k < outcomes.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "relaxation " << settings[k].relaxation);
    EXPECT_NEAR(outcomes[k].gate_pressure, reference, 0.01 * reference);
  }
  // A tighter tolerance costs more iterations for the same pressures.
  EXPECT_GT(outcomes[0].iterations, outcomes[1].iterations);
}

// A Newtonian melt's system does not change with the pressures: at 1.0 the first solve is the
// answer and the second iteration confirms it; at 0.5 the relaxed step falls short of it and the
// mixing of the first iterates finds it within a few.
TEST_F(FillSolveTest, NewtonianFillAtFullRelaxationTakesTwoIterations) {
  for (const double relaxation : {1.0, 0.5}) {
    SCOPED_TRACE(relaxation);
    Prepare(pretest::DiskGeometry(12, 36, 4.0, 0.2), inputtest::BoundaryFile(kGateAtNode1), {{31006, 100.0}},
            {{5, relaxation}});
    gProcess.switch_over_fraction = 2.0;
    int most = 0, least = 1000, steps = 0;
    Run([&] {
      ++steps;
      EXPECT_EQ(gStep.converged, 1);
      most = std::max(most, gStep.iterations);
      least = std::min(least, gStep.iterations);
    });
    ASSERT_GT(steps, 10);
    if (relaxation == 1.0) {
      EXPECT_LE(most, 2);
    } else {
      EXPECT_GE(least, 3);
      EXPECT_LE(most, 4);   // plain relaxed steps take 8 to 11 here
    }
  }
}

// A centre-gated disk (radius 10 cm, 2 mm) of a Newtonian melt (100 P) with the sample's Tait
// volume, melt and mould at 230 oC (nothing cools), filled at 10 cm3/s, then packed at a pressure
// ramped to 60 MPa over the first second of a 5 s hold. The mass that entered through the gate
// (mass flow rate times step length, summed over the run) is the mass in the cavity at the end,
// V rho(p) node by node, less the share the last front nodes never received; once the pressure is
// uniform nothing more enters. A linear solve measured against the inlet-pressure terms left an
// imbalance of the compression flows that showed as melt entering the gate and stored nowhere
// (2.5 % of the part's mass over the hold).
TEST_F(FillSolveTest, PackingDiskConservesMass) {
#ifdef SUITE_SANITIZED_BUILD
  const std::vector<double> relaxations{0.5};   // each run takes a quarter of a minute there
#else
  const std::vector<double> relaxations{0.5, 1.0};
#endif
  for (const double relaxation : relaxations) {
    SCOPED_TRACE(relaxation);
    const double hold = 5.0;
    Prepare(pretest::DiskGeometry(20, 48, 10.0, 0.2), inputtest::BoundaryFile(kGateAtNode1),
            {{31002, 230.0}, {31003, 230.0}, {31004, 60.0}, {31005, 20.0}, {31006, 100.0}, {31007, 1}, {31008, hold},
             {31009, hold}},
            {{5, relaxation}, {8, 8}}, "1\n! 2\n! 0 100\n! 50 50\n", "1 100.0\n! 3\n! 0 20 100\n! 10 100 100\n");
    vSetSampleMelt(false);
    gMaterial.viscosity[1].c[1] = 100.0;
    ASSERT_NEAR(gProcess.max_flow_rate * 0.5, 10.0, 1e-12);

    struct Pass {
      double start, end, mass_flow;
    };
    std::vector<Pass> passes;
    double unfilled = 0.0, time = 0.0;
    int unconverged = 0;
    Run({}, 100000, [&] {
      passes.push_back({time, gStep.time, gStep.mass_flow_rate});
      time = gStep.time;
      if (gStep.converged != 1) ++unconverged;
      bool front = false;
      for (int i = 1; i <= gCounts.output_node_count; ++i) front = front || gFlow.fill_state[i] == kNodeFront;
      if (!front) return;
      unfilled = 0.0;
      for (int i = 1; i <= gCounts.output_node_count; ++i) unfilled += (1.0 - gFlow.fill_fraction[i]) * gFlow.volume_weight[i];
    });
    EXPECT_EQ(unconverged, 0);
    ASSERT_GT(passes.size(), 30u);
    const double T = gProcess.melt_temperature;
    ASSERT_GE(gStep.packing_time, hold);
    // The pressure at the end of the hold is uniform: nothing cools, nothing flows.
    double in_cavity = 0.0, lowest = 1e300, highest = 0.0;
    for (int i = 1; i <= gCounts.output_node_count; ++i) {
      const double p = dNodePressure(i);
      lowest = std::min(lowest, p);
      highest = std::max(highest, p);
      in_cavity += gFlow.volume_weight[i] * dDensity(p, T);
    }
    EXPECT_NEAR(lowest, 60.0 * kMpaToDyn, 1e-3 * 60.0 * kMpaToDyn);
    EXPECT_NEAR(highest, 60.0 * kMpaToDyn, 1e-3 * 60.0 * kMpaToDyn);
    const double expected = in_cavity - unfilled * dDensity(0.0, T);
    double entered = 0.0, last_second = 0.0;
    const double end = passes.back().end;
    for (const Pass& p : passes) {
      entered += p.mass_flow * (p.end - p.start);
      const double overlap = std::max(0.0, p.end - std::max(p.start, end - 1.0));
      last_second += p.mass_flow * overlap;
    }
    EXPECT_GT(unfilled, 0.0);
    EXPECT_NEAR(entered, expected, 0.01 * expected);
    EXPECT_LT(std::fabs(last_second), 1e-4 * in_cavity);
    // The compression took in what the pvT model gives between the fill and the hold.
    EXPECT_GT(in_cavity, 1.02 * gStep.total_volume * dDensity(0.0, T));
  }
}

namespace {

// The iteration's figures and results of a run, for comparing two settings of the iteration.
struct IterationOutcome {
  int iterations = 0, steps = 0, unconverged = 0;   // of the steps counted
  double mass = 0.0;                                 // g, through the gate in those steps
  std::vector<std::vector<double>> pressures;        // dyn/cm2, nodal, of each step counted
  double highest = 0.0;
};

class IterationTest : public filltest::FillSolveTest {
 protected:
  // A centre-gated disk (radius 5 cm, 2 mm) filled in a 50 oC mould from 230 oC, then packed for
  // 2 s at 60 MPa ramped from a tenth over the first fifth of the hold; relaxation 0.5.
  void PreparePackingDisk() {
    Prepare(pretest::DiskGeometry(12, 36, 5.0, 0.2), inputtest::BoundaryFile(kGateAtNode1),
            {{31002, 230.0}, {31003, 50.0}, {31004, 60.0}, {31005, 20.0}, {31006, 100.0}, {31007, 1}, {31008, 2.0},
             {31009, 2.0}},
            {{3, 1e-3}, {5, 0.5}, {8, 8}}, "1\n! 2\n! 0 100\n! 50 50\n", "1 100.0\n! 3\n! 0 20 100\n! 10 100 100\n");
  }
  // The job run twice, each time after `setting(run)` (run 0, then 1) has chosen the
  // iteration's settings and `prepare` has prepared the job.
  std::array<IterationOutcome, 2> RunTwice(const std::function<void(int)>& setting,
                                           const std::function<void()>& prepare, bool packing) {
    std::array<IterationOutcome, 2> outcomes;
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(testing::Message() << "run " << run);
      setting(run);
      prepare();
      outcomes[run] = RunCounting(packing);
    }
    return outcomes;
  }
  // Runs the prepared job to its end; counts the packing steps (`packing`) or the filling steps.
  IterationOutcome RunCounting(bool packing) {
    IterationOutcome o;
    double time = 0.0;
    Run([&] {
      const bool counted = (gStep.unfilled_count <= 0) == packing && gStep.pressure_error != 1e-5;
      if (counted) {
        o.iterations += gStep.iterations;
        ++o.steps;
        o.mass += gStep.mass_flow_rate * (gStep.time - time);
        if (gStep.converged != 1) ++o.unconverged;
        std::vector<double>& p = o.pressures.emplace_back();
        for (int i = 1; i <= gCounts.output_node_count; ++i) {
          p.push_back(dNodePressure(i));
          o.highest = std::max(o.highest, p.back());
        }
      }
      time = gStep.time;
    });
    return o;
  }
};

// The same steps, each step's pressures within `share` of the highest pressure, the same mass
// through the gate within `mass_share`, and the pressures moving far more from step to step.
void vExpectSameAnswer(const IterationOutcome& a, const IterationOutcome& b, double share, double mass_share) {
  EXPECT_EQ(a.unconverged, 0);
  EXPECT_EQ(b.unconverged, 0);
  ASSERT_EQ(a.steps, b.steps);
  ASSERT_GT(a.highest, 1e6);
  ASSERT_GT(a.mass, 0.0);
  EXPECT_NEAR(b.mass, a.mass, mass_share * a.mass);
  double largest = 0.0, moved = 0.0;
  for (size_t s = 0; s < a.pressures.size(); ++s) {
    ASSERT_EQ(a.pressures[s].size(), b.pressures[s].size());
    for (size_t k = 0; k < a.pressures[s].size(); ++k) {
      largest = std::max(largest, std::fabs(a.pressures[s][k] - b.pressures[s][k]));
      if (s > 0) moved = std::max(moved, std::fabs(a.pressures[s][k] - a.pressures[s - 1][k]));
    }
  }
  EXPECT_LT(largest, share * a.highest);
  EXPECT_GT(moved, 10.0 * share * a.highest);
}

// Restores the iteration's settings at the end of a test.
struct KeptIterationSettings {
  PressureIterationSettings kept = gPressureIteration;
  ~KeptIterationSettings() { gPressureIteration = kept; }
};

}  // namespace

// The packing of the sample's shear-thinning melt in a 50 oC mould under a ramped packing
// pressure. Relaxed like the pressures, the gate flow rates (the gate unknowns of pressure
// control, which no solve reads) shrank their change only by the relaxation, about halving it per
// iteration at 0.5 whatever the pressures did; taken as solved they let the step stop once the
// pressures and the gate flow have settled: about half the iterations, the same step pressures
// within the tolerance. The mass through the gate, a sum of differences of large pressures, agrees
// within 0.4 % (the relaxed run's extra iterations settled it further: a tolerance of 1e-5 gives
// its value, 1e-4 a value within 0.1 % of it).
TEST_F(IterationTest, GateFlowRatesTakenAsSolvedPackInFewerIterations) {
  KeptIterationSettings restore;
  const auto outcomes = RunTwice([](int run) { gPressureIteration.relax_gate_rates = run == 0; },
                                  [&] {
                                    PreparePackingDisk();
                                    vSetSampleMelt(true);
                                  },
                                  true);
  const IterationOutcome& relaxed = outcomes[0];
  const IterationOutcome& solved = outcomes[1];
  EXPECT_GT(relaxed.steps, 5);
  EXPECT_LE(solved.iterations, 0.65 * relaxed.iterations);
  vExpectSameAnswer(relaxed, solved, 1e-3, 5e-3);
}

// The same with a Newtonian melt (100 P), whose system does not follow the pressures, and the
// mixing of the last iterates on in packing as well: the plain relaxed iteration at 0.5 about
// halves its change per iteration (seven per step), the mixed one finds the step's solution in
// about half as many, to the same pressures within the tolerance.
TEST_F(IterationTest, MixedIterationPacksANewtonianMeltInFewerIterations) {
  KeptIterationSettings restore;
  gPressureIteration.mix_when_full = true;
  const auto outcomes = RunTwice([&](int run) { gPressureIteration.mixing_depth = run == 0 ? 0 : restore.kept.mixing_depth; },
                                  [&] {
                                    PreparePackingDisk();
                                    vSetSampleMelt(false);
                                    gMaterial.viscosity[1].c[1] = 100.0;
                                  },
                                  true);
  const IterationOutcome& plain = outcomes[0];
  const IterationOutcome& mixed = outcomes[1];
  EXPECT_GT(plain.steps, 5);
  EXPECT_GE(plain.iterations, 6 * plain.steps);
  EXPECT_LE(mixed.iterations, 0.65 * plain.iterations);
  vExpectSameAnswer(plain, mixed, 1e-3, 1e-3);
}

// The shear-thinning fill of ShearThinningFillConvergesAtAnyRelaxation at 0.5 with and without the
// mixing: a quarter fewer iterations (a third on a disk of four times the elements) to the same
// filling pressures and injected mass within the tolerance.
TEST_F(IterationTest, MixedIterationFillsAShearThinningMeltInFewerIterations) {
  KeptIterationSettings restore;
  const auto outcomes = RunTwice([&](int run) { gPressureIteration.mixing_depth = run == 0 ? 0 : restore.kept.mixing_depth; },
                                  [&] {
                                    Prepare(pretest::DiskGeometry(24, 64, 10.0, 0.2), inputtest::BoundaryFile(kGateAtNode1),
                                            {{31003, 50.0}, {31005, 80.0}, {31006, 100.0}},
                                            {{3, 1e-3}, {5, 0.5}, {7, 50}, {8, 10}});
                                    vSetSampleMelt(true);
                                    gProcess.switch_over_fraction = 2.0;
                                  },
                                  false);
  const IterationOutcome& plain = outcomes[0];
  const IterationOutcome& mixed = outcomes[1];
  EXPECT_GT(plain.steps, 8);
  EXPECT_LE(mixed.iterations, 0.8 * plain.iterations);
  vExpectSameAnswer(plain, mixed, 1e-3, 1e-3);
}
