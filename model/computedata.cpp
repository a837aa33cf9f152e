// The compute data reader shared by the programs (computedata.h).
#include "model/computedata.h"

#include <cstdio>

#include "runtime/message.h"

void vReadComputeSection(const std::string& job_file, const std::string& default_file, const char* section,
                         int count, ComputeDataValues& values, const LabelledValueHook& hook) {
  values = ComputeDataValues{};
  values.value.assign(static_cast<size_t>(count) + 1, 0.0);
  values.result.assign(static_cast<size_t>(count) + 1, 0);
  FILE* in = pOpenComputeDataFile(job_file, default_file, &values.file_name);
  if (!in)
    vStopOnInputError("\n !! Error !!  Compute data file '%s' not found, nor the default file '%s'.\n",
                      job_file.c_str(), default_file.c_str());
  vOpenAddedMessageFile();
  const LabelledSection labelled{"compute data", values.file_name, section, kComputeSkippedLines, "\n\n", count};
  nReadLabelledSection(in, labelled, [&](int position, double value, int result) {
    values.value[static_cast<size_t>(position)] = value;
    values.result[static_cast<size_t>(position)] = result;
    return hook(position, value, result);
  });
  vCloseMessageFile();
  std::fclose(in);
}
