// The cooling program's check stage on generated jobs of growing size: a flat plate of
// nx x nx cells (two triangles each), two rows of straight channels below and above it, the default
// mould box. Prints one line per size: elements, the input stage's and the check stage's time.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cool/run.h"
#include "cool/records.h"
#include "runtime/cmdline.h"
#include "runtime/message.h"

namespace {

namespace fs = std::filesystem;

void vWrite(const fs::path& p, const std::string& text) {
  FILE* f = std::fopen(p.c_str(), "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// A plate of 10 x 10 cm at z = 0 and channels along x at z = -1 and z = +1, one per 4 cells.
void vWriteJob(const fs::path& dir, int nx, const fs::path& samples) {
  const double h = 10.0 / nx;
  std::string part = "/* plate */\n" + std::to_string(2 * nx * nx) + " " + std::to_string((nx + 1) * (nx + 1)) +
                     " 1.0 1.0\n";
  char line[200];
  int e = 0;
  auto node = [&](int i, int j) { return j * (nx + 1) + i + 1; };
  for (int j = 0; j < nx; ++j)
    for (int i = 0; i < nx; ++i) {
      std::snprintf(line, sizeof line, "%d %d %d %d 0.2 1 0.0 0.0\n%d %d %d %d 0.2 1 0.0 0.0\n", e + 1, node(i, j),
                    node(i + 1, j), node(i + 1, j + 1), e + 2, node(i, j), node(i + 1, j + 1), node(i, j + 1));
      part += line;
      e += 2;
    }
  for (int j = 0; j <= nx; ++j)
    for (int i = 0; i <= nx; ++i) {
      std::snprintf(line, sizeof line, "%d %.6f %.6f 0.0 0\n", node(i, j), i * h, j * h);
      part += line;
    }
  vWrite(dir / "job.PG1", part);
  const int rows = std::max(1, nx / 4), segments = nx;
  std::string elements, nodes;
  int ce = 0, cn = 0;
  for (int side = 0; side < 2; ++side)
    for (int r = 0; r < rows; ++r) {
      const double y = (r + 0.5) * 10.0 / rows, z = side == 0 ? -1.0 : 1.0;
      const int first = cn + 1;
      for (int s = 0; s <= segments; ++s) {
        std::snprintf(line, sizeof line, "%d %.6f %.6f %.1f 0\n", ++cn, -1.0 + 12.0 * s / segments, y, z);
        nodes += line;
      }
      for (int s = 0; s < segments; ++s) {
        std::snprintf(line, sizeof line, "%d %d %d 0 0.8 20 25.0 80.0\n", ++ce, first + s, first + s + 1);
        elements += line;
      }
    }
  vWrite(dir / "job.CG1", "/* channels */\n" + std::to_string(ce) + " " + std::to_string(cn) + " 1.0 1.0\n" +
                              elements + nodes);
  for (const char* ext : {".PRC", ".MAL", ".CPU"})
    fs::copy_file(samples / (std::string("plate") + ext), dir / (std::string("job") + ext),
                  fs::copy_options::overwrite_existing);
}

double dSeconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(SUITE_SOURCE_DIR);
  const fs::path dir = fs::temp_directory_path() / ("cool_checks_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (int nx : {28, 56, 108}) {
    vWriteJob(dir, nx, source / "samples/plate");
    CommandLine cl;
    cl.job_path = (dir / "job").string();
    cl.install_folder = (source / "standard").string() + "/";
    vBuildCoolFileNames(cl);
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    vOpenMessageFile();
    vCloseMessageFile();
    auto start = std::chrono::steady_clock::now();
    vCheckWorkingFiles();
    const double input = dSeconds(start);
    start = std::chrono::steady_clock::now();
    vCheckCoolDataStructure();
    const double check = dSeconds(start);
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    std::printf("cool_checks  elements %6d  nodes %6d  input %7.3f s  check stage %7.3f s\n", gCool.element_total,
                gCool.node_total, input, check);
  }
  fs::remove_all(dir);
  return 0;
}
