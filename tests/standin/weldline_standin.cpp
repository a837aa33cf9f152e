// Stand-in for the outside weld-line program: appends its argument words, one per line between
// brackets, to "args.txt" beside itself, then a line "--".
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string self = argv[0];
  const size_t slash = self.rfind('/');
  const std::string log = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/args.txt";
  FILE* f = std::fopen(log.c_str(), "a");
  if (!f) return 2;
  for (int i = 1; i < argc; ++i) std::fprintf(f, "[%s]\n", argv[i]);
  std::fputs("--\n", f);
  std::fclose(f);
  return 0;
}
