// The filling program's process-wide records. One global instance each; every field's comment says
// its unit and the stage that sets it. Arrays are 1-based (slot 0 unused).
#pragma once

#include <string>

// One name per file kind, built once by the entry routine from the job stem and the install folder.
struct FileNameTable {
  std::string report;          // job + ".KD1"
  std::string log;             // job + ".KLG1"
  std::string job_path;        // job stem, printed as " File path : " in report and results heads
  std::string summary;         // job stem alone: summary and design-advice file
  std::string pg1;             // part geometry (read by the input stage, rewritten after overlap correction)
  std::string bc1;             // boundary conditions
  std::string qx1;             // flow-rate history
  std::string cpu;             // compute data
  std::string prc;             // process conditions
  std::string mal;             // polymer properties
  std::string wl1;             // mould wall temperatures from the cooling program
  std::string ft1;             // end-of-filling part temperatures
  std::string pt1;             // end-of-packing part temperatures
  std::string fs1;             // post-filling state
  std::string rs1;             // residual stresses
  std::string fr1;             // filling results
  std::string pr1;             // packing results
  std::string gx1;             // global XY data
  std::string px1;             // nodal XY data
  std::string dp1;             // nodal XY work file, deleted at the end of the run
  std::string ffb1;            // binary frame file
  std::string fft1;            // deleted at the end of the run
  std::string ffb1t;           // deleted at the end of the run
  std::string wdl1;            // deleted at the start of the run
  std::string atp1;            // deleted at the start of the run
  std::string ff1;             // named, never opened
  std::string rst1;            // named, never opened
  std::string string_file;     // install + "Standard/String.STD"
  std::string unit_file;       // install + "Standard/Unit.STD"
  std::string default_cpu;     // install + "Standard/File.CPU"
  std::string default_prc;     // install + "Standard/File.PRC" (named, never opened)
  std::string default_mal;     // install + "Standard/File.MAL" (named, never opened)
  std::string weld_folder;     // install + "Software/R-Oridu": the weld-line program's folder
};
extern FileNameTable gFiles;

// Run-wide switches.
struct RunSwitches {
  bool pack_only = false;      // "-p" on the command line (set by the entry routine)
  int thread_count = 1;        // threads of the parallel element loops (settled in the report head)
};
extern RunSwitches gSwitches;

// Time-stepping state (the fields the entry routine clears; the step control owns the rest).
struct TimeStepState {
  int stop_flag = 0;           // 1 ends the time loop after the next step control
  int step = 0;                // step counter
  int step_counters[3] = {};   // further step counters of the time stepping
};
extern TimeStepState gStep;
