// Support for the filling-solve tests: a job read and pre-processed in this process (constant
// properties from the pre-processing tests' material), then run step by step.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/fenvaro/preprocess_support.h"

namespace filltest {

// One injection gate at node 1, open over the whole fill.
inline const std::string kGateAtNode1 = "1 2 0.0 0.0 100.0 0.0 0.0 0.0\n";

class FillSolveTest : public pretest::PreprocessTest {
 protected:
  void SetUp() override;
  // Writes and reads the job files, runs the pre-processing; the time loop is ready to start.
  void Prepare(const std::string& pg1, const std::string& bc1, const std::map<int, double>& process = {},
               const std::map<int, double>& compute = {},
               const std::string& ram_block = "1\n! 2\n! 0 100\n! 50 50\n",
               const std::string& pack_block = "1 100.0\n! 2\n! 0 100\n! 80 80\n");
  // Runs passes of the time loop until it ends (or `max_steps`), calling `after_step` after each
  // and `before_output` between the solves and the step output of each (the state of the solves
  // before the step output completes the step, e.g. in the cavity-full step before the switch).
  int Run(const std::function<void()>& after_step = {}, int max_steps = 100000,
          const std::function<void()>& before_output = {});
};

// Radius of node k from the origin (cm).
double dRadius(int node);

// Mean radius of the front nodes (cm); 0 when there is no front.
double dMeanFrontRadius();

}  // namespace filltest
