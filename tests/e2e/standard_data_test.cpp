// The installation data (language string file, unit file, default compute data) and the sample job
// plate, read the way the programs read them: the value lines through the shared labelled-value
// reader, the profile blocks, circuit lines and material lines by their layouts. The material
// values are also put through the viscosity and pvT forms, so that a slip of units shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/harness.h"
#include "runtime/labelled.h"
#include "runtime/message.h"

namespace {

namespace fs = std::filesystem;

const fs::path kStandard = fs::path(SUITE_INSTALL_DIR) / "Standard";
const fs::path kPlate = fs::path(SUITE_SAMPLES_DIR) / "plate";

// ---------------------------------------------------------------------------------------------
// The language string file and the unit file, decoded by the test itself.

struct StringEntry {
  int unit = -1;
  std::string label;
  std::vector<std::string> block;   // the comment block of a title entry
};

// UTF-16LE to text (every character of the shipped file is ASCII); `crlf` tells whether every line
// ended in CR LF.
std::vector<std::string> utf16Lines(const std::string& bytes, bool& bom, bool& crlf) {
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned c = static_cast<unsigned char>(bytes[i]) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (i == 0) {
      bom = c == 0xFEFF;
      if (bom) continue;
    }
    EXPECT_LT(c, 0x80u) << "non-ASCII character at byte " << i;
    text += static_cast<char>(c);
  }
  EXPECT_EQ(bytes.size() % 2, 0u);
  crlf = !text.empty() && text.back() == '\n';
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf = false;
  return harness::lines(text);
}

bool leadingInt(const std::string& s, size_t& pos, int& value) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  const size_t start = pos;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
  if (pos == start) return false;
  value = std::stoi(s.substr(start, pos - start));
  return true;
}

std::map<int, StringEntry> readStringFile() {
  bool bom = false, crlf = false;
  const auto lines = utf16Lines(harness::readFile(kStandard / "String.STD"), bom, crlf);
  EXPECT_TRUE(bom) << "String.STD starts with the byte-order mark FF FE";
  EXPECT_TRUE(crlf) << "String.STD lines end in CR LF";
  std::map<int, StringEntry> entries;
  size_t i = 0;
  while (i < lines.size() && lines[i].find("[Language= ENGLISH]") == std::string::npos) ++i;
  EXPECT_LT(i, lines.size()) << "no language line";
  for (++i; i < lines.size(); ++i) {
    size_t pos = 0;
    int id = 0, unit = 0;
    const bool entry = leadingInt(lines[i], pos, id) && leadingInt(lines[i], pos, unit);
    EXPECT_TRUE(entry) << "not an entry: '" << lines[i] << "'";
    if (!entry) continue;
    while (pos < lines[i].size() && lines[i][pos] == ' ') ++pos;
    EXPECT_TRUE(entries.find(id) == entries.end()) << "string id " << id << " twice";
    StringEntry& e = entries[id];
    e.unit = unit;
    e.label = lines[i].substr(pos);
    EXPECT_FALSE(e.label.empty()) << id;
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(e.label[0]))) << id;
    if (id > kTitleEntryId) {
      // The block up to the first closing line; no block line may read as an entry.
      for (++i; i < lines.size(); ++i) {
        e.block.push_back(lines[i]);
        size_t p = 0;
        int n = 0;
        EXPECT_FALSE(leadingInt(lines[i], p, n)) << "block line reads as an entry: " << lines[i];
        if (lines[i].find("*/") != std::string::npos) break;
      }
    }
  }
  return entries;
}

std::map<int, std::string> readUnitFile() {
  const std::string text = harness::readFile(kStandard / "Unit.STD");
  std::map<int, std::string> units;
  bool in_section = false;
  for (const auto& line : harness::lines(text)) {
    if (!in_section) {
      in_section = line.find("[Unit= Metrics]") != std::string::npos;
      continue;
    }
    EXPECT_GT(line.size(), 8u) << "'" << line << "'";
    size_t pos = 0;
    int id = 0;
    EXPECT_TRUE(leadingInt(line, pos, id)) << line;
    EXPECT_LE(pos, 8u) << "the unit id stands in columns 1 to 8";
    for (size_t c = pos; c < 8 && c < line.size(); ++c) EXPECT_EQ(line[c], ' ') << line;
    EXPECT_TRUE(units.find(id) == units.end()) << "unit id " << id << " twice";
    units[id] = line.size() > 8 ? line.substr(8) : "";
  }
  EXPECT_TRUE(in_section) << "no unit line";
  return units;
}

std::vector<int> idRange(int first, int last) {
  std::vector<int> ids;
  for (int id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// The string ids of every section, in file order where the order is fixed.
const std::vector<int> kFlpkProcessIds = {31001, 31002, 31003, 31004, 31005, 31006, 31007, 31008,
                                          31009, 31010, 31011, 31012, 31013, 31014, 31015, 31016,
                                          31017, 31018, 31019, 31023, 31024, 31045, 31046};
const std::vector<int> kFlpkComputeIds = idRange(32001, 32022);
const std::vector<int> kCoolProcessIds = idRange(33001, 33008);
const std::vector<int> kCoolComputeIds = idRange(34001, 34010);
const std::vector<int> kWarpProcessIds = {35001};
const std::vector<int> kWarpComputeIds = idRange(36001, 36010);
const std::vector<int> kTitleIds = {50001, 50002};

TEST(StandardStrings, EverySectionIdHasAnEntryWithAKnownUnit) {
  const auto entries = readStringFile();
  const auto units = readUnitFile();
  size_t expected = 0;
  for (const auto* ids : {&kFlpkProcessIds, &kFlpkComputeIds, &kCoolProcessIds, &kCoolComputeIds,
                          &kWarpProcessIds, &kWarpComputeIds, &kTitleIds}) {
    for (int id : *ids) {
      const auto it = entries.find(id);
      ASSERT_NE(it, entries.end()) << "no entry for string id " << id;
      EXPECT_EQ(units.count(it->second.unit), 1u) << "string id " << id << ": unit "
                                                  << it->second.unit << " not in Unit.STD";
      EXPECT_GT(id, kCheckedStringId) << "an unknown id at or below 30000 would pass unnoticed";
    }
    expected += ids->size();
  }
  EXPECT_EQ(entries.size(), expected) << "entries that no section reads";
}

TEST(StandardStrings, TitleEntriesCarryAClosedCommentBlock) {
  const auto entries = readStringFile();
  for (int id : kTitleIds) {
    const StringEntry& e = entries.at(id);
    ASSERT_FALSE(e.block.empty()) << id;
    EXPECT_EQ(e.block.front().rfind("/*", 0), 0u) << id;
    EXPECT_NE(e.block.back().find("*/"), std::string::npos) << id;
  }
}

TEST(StandardStrings, TheReadmeTableListsEveryEntry) {
  const std::string readme = harness::readFile(fs::path(SUITE_INSTALL_DIR) / "README.md");
  for (const auto& [id, e] : readStringFile()) {
    const std::string row = "| " + std::to_string(id) + " | " + std::to_string(e.unit) + " | " +
                            e.label + " |";
    EXPECT_NE(readme.find(row), std::string::npos) << row;
  }
  for (const auto& [id, text] : readUnitFile()) {
    const std::string row = "| " + std::to_string(id) + " | " + text + " |";
    EXPECT_NE(readme.find(row), std::string::npos) << row;
  }
}

TEST(StandardUnits, UnitTextsPrintWhole) {
  const auto units = readUnitFile();
  EXPECT_EQ(units.at(5), "oC");
  for (const auto& [id, text] : units) {
    EXPECT_FALSE(text.empty()) << id;
    EXPECT_NE(text.front(), ' ') << id;
    EXPECT_NE(text.back(), ' ') << id;
    // The reader stops before the third blank; a text with fewer blanks prints as it stands.
    EXPECT_LT(std::count(text.begin(), text.end(), ' '), 3) << id;
  }
}

// ---------------------------------------------------------------------------------------------
// Value lines through the shared reader.

class LabelledFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    gMessageFiles.report = (dir_.path() / "job.KD1").string();
    gLabelled.string_file = (kStandard / "String.STD").string();
    gLabelled.unit_file = (kStandard / "Unit.STD").string();
    entries_ = readStringFile();
    units_ = readUnitFile();
    vOpenAddedMessageFile();
  }
  void TearDown() override {
    vCloseMessageFile();
    if (in_) std::fclose(in_);
    const std::string report = harness::readFile(gMessageFiles.report);
    EXPECT_EQ(report.find("inconsistent"), std::string::npos) << report;
  }

  // Opens `path` at the line after the first line that starts with `section`, skipping `skip`
  // further lines.
  void open(const fs::path& path, const std::string& section, int skip) {
    if (in_) std::fclose(in_);
    in_ = std::fopen(path.c_str(), "r");
    ASSERT_NE(in_, nullptr) << path;
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, in_))
      found = std::strncmp(line, section.c_str(), section.size()) == 0;
    ASSERT_TRUE(found) << section << " not in " << path;
    for (int k = 0; k < skip; ++k) ASSERT_NE(std::fgets(line, sizeof line, in_), nullptr);
  }

  // Reads one value line; checks that the reader found the id and that the unit id written in
  // the line is the entry's unit. Returns the value.
  double value(int expected_id) {
    const long start = std::ftell(in_);
    char text[1024] = {};
    if (!std::fgets(text, sizeof text, in_)) ADD_FAILURE() << "file ends before " << expected_id;
    std::fseek(in_, start, SEEK_SET);
    EXPECT_EQ(vReadLabelledValue(in_), 1) << expected_id;
    EXPECT_EQ(gLabelled.string_id, expected_id) << text;
    int id = 0, unit = -1;
    if (expected_id <= kTitleEntryId) {
      EXPECT_EQ(std::sscanf(std::strchr(text, '='), "= %d = %d", &id, &unit), 2) << text;
      EXPECT_EQ(unit, entries_.at(expected_id).unit) << "unit id of " << expected_id;
    }
    return gLabelled.value;
  }

  std::map<int, double> section(const fs::path& path, const std::string& name, int skip,
                                const std::vector<int>& ids) {
    std::map<int, double> values;
    open(path, name, skip);
    for (int id : ids) values[id] = value(id);
    return values;
  }

  harness::TempDir dir_;
  FILE* in_ = nullptr;
  std::map<int, StringEntry> entries_;
  std::map<int, std::string> units_;
};

void expectComputeValuesPassTheChecks(const std::map<int, double>& flpk,
                                      const std::map<int, double>& cool,
                                      const std::map<int, double>& warp) {
  EXPECT_LE(flpk.at(32003), 0.01);
  EXPECT_GT(flpk.at(32005), 1e-20);
  EXPECT_LE(flpk.at(32005), 2.0);
  EXPECT_GE(flpk.at(32007), 1.0);
  EXPECT_GE(flpk.at(32008), 4.0);
  EXPECT_LE(flpk.at(32008), 31.0);
  EXPECT_GE(flpk.at(32009), 0.0);
  EXPECT_LE(flpk.at(32009), 1.0);
  EXPECT_GE(flpk.at(32022), 1.0);
  EXPECT_EQ(flpk.at(32002), 1.0) << "the pressure solve runs";
  EXPECT_GE(cool.at(34001), 3.0);
  EXPECT_LE(cool.at(34001), 21.0);
  EXPECT_GE(cool.at(34003), 1.0);
  EXPECT_GE(cool.at(34006), 1.0);
  EXPECT_TRUE(cool.at(34008) == 4.0 || cool.at(34008) == 6.0);
  EXPECT_TRUE(cool.at(34009) == 4.0 || cool.at(34009) == 13.0);
  EXPECT_TRUE(warp.at(36002) == 1.0 || warp.at(36002) == 2.0);
  EXPECT_GE(warp.at(36010), 1.0);
}

TEST_F(LabelledFiles, DefaultComputeDataReadsCompletely) {
  for (const fs::path& file : {kStandard / "File.CPU", kPlate / "plate.CPU"}) {
    SCOPED_TRACE(file.string());
    const auto flpk = section(file, "[Flpk_ComputeData]", 2, kFlpkComputeIds);
    const auto cool = section(file, "[Cool_ComputeData]", 2, kCoolComputeIds);
    const auto warp = section(file, "[Warp_ComputeData]", 2, kWarpComputeIds);
    expectComputeValuesPassTheChecks(flpk, cool, warp);
  }
}

TEST_F(LabelledFiles, EchoCarriesLabelAndUnit) {
  open(kPlate / "plate.PRC", "[Flpk_ProcessData]", 0);
  value(31001);
  value(31002);
  vCloseMessageFile();
  const std::string report = harness::readFile(gMessageFiles.report);
  EXPECT_NE(report.find("   Filling Time\n      = 1.00e+00 sec"), std::string::npos) << report;
  EXPECT_NE(report.find("   Melt Temperature\n      = 2.30e+02 oC"), std::string::npos) << report;
  vOpenAddedMessageFile();
}

struct Profile {
  int type = -1;
  double scale = 0;
  std::vector<double> x, y;   // as stored: divided by the scale
};

// A profile block: type [scale], marker and count, marker and abscissae, marker and values.
Profile readProfile(FILE* in) {
  Profile p;
  EXPECT_EQ(std::fscanf(in, "%d", &p.type), 1);
  const int next = std::fgetc(in);
  p.scale = 100.0;
  if (next != '\n') {
    EXPECT_EQ(std::fscanf(in, "%lf", &p.scale), 1);
  }
  char marker = 0;
  int n = 0;
  EXPECT_EQ(std::fscanf(in, " %c%d", &marker, &n), 2);
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(marker))) << marker;
  EXPECT_GE(n, 2);
  EXPECT_LE(n, 100);
  for (auto* row : {&p.x, &p.y}) {
    EXPECT_EQ(std::fscanf(in, " %c", &marker), 1);
    EXPECT_NE(marker, '=');
    for (int k = 0; k < n; ++k) {
      double v = 0;
      EXPECT_EQ(std::fscanf(in, "%lf", &v), 1);
      row->push_back(v / p.scale);
    }
  }
  for (size_t k = 1; k < p.x.size(); ++k) EXPECT_GT(p.x[k], p.x[k - 1]) << "abscissae ascend";
  for (double v : p.x) EXPECT_TRUE(v >= 0.0 && v <= 1.0);
  for (double v : p.y) EXPECT_TRUE(v >= 0.0 && v <= 1.0);
  return p;
}

TEST_F(LabelledFiles, SampleProcessFileReadsAsEachProgramReadsIt) {
  const fs::path prc = kPlate / "plate.PRC";
  // Filling and packing: by id up to the line with 50001, at most 51 lines; the warpage program
  // takes the first 15 lines by position, so they hold 31001 to 31015 in order.
  open(prc, "[Flpk_ProcessData]", 0);
  std::map<int, double> flpk;
  std::vector<int> order;
  for (int k = 0; k < 51; ++k) {
    const long start = std::ftell(in_);
    char text[1024];
    ASSERT_NE(std::fgets(text, sizeof text, in_), nullptr);
    std::fseek(in_, start, SEEK_SET);
    int id = 0;
    ASSERT_EQ(std::sscanf(std::strchr(text, '='), "= %d", &id), 1) << text;
    flpk[id] = value(id);
    order.push_back(id);
    if (id == 50001) break;
  }
  ASSERT_EQ(order.back(), 50001);
  EXPECT_EQ(flpk.at(50001), -1.0);
  ASSERT_GE(order.size(), 16u);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 15), idRange(31001, 31015));

  const Profile ram = readProfile(in_);
  EXPECT_EQ(value(50002), -1.0) << "the pack/hold block follows";
  const Profile pack = readProfile(in_);

  // What the data-structure checks ask of these values.
  EXPECT_GT(flpk.at(31001), 0.0);
  EXPECT_GT(flpk.at(31002) + 273.15, 0.0);
  EXPECT_GT(flpk.at(31004), 0.0);
  EXPECT_GT(flpk.at(31005), 0.0);
  EXPECT_GE(flpk.at(31006), 0.0);
  EXPECT_LE(flpk.at(31006), 100.0);
  EXPECT_TRUE(flpk.at(31007) == 0.0 || flpk.at(31007) == 1.0);
  EXPECT_GT(flpk.at(31008), 0.0);
  EXPECT_GT(flpk.at(31009), flpk.at(31008)) << "packing goes on after the gates are released";
  EXPECT_GT(flpk.at(31015) + 273.15, 0.0);
  // The process of the sample: PP at 230 oC into a 50 oC mould, filled in 1 s by a ram-speed
  // profile over time, switched over at 98 %, packed relative to the switch-over pressure.
  EXPECT_EQ(flpk.at(31002), 230.0);
  EXPECT_EQ(flpk.at(31003), 50.0);
  EXPECT_EQ(flpk.at(31001), 1.0);
  EXPECT_EQ(ram.type, 2);
  EXPECT_EQ(ram.x.front(), 0.0);
  EXPECT_EQ(ram.x.back(), 1.0);
  EXPECT_EQ(pack.type, 2);
  double area = 0;
  for (size_t k = 1; k < ram.x.size(); ++k)
    area += 0.5 * (ram.y[k] + ram.y[k - 1]) * (ram.x[k] - ram.x[k - 1]);
  EXPECT_GT(area, 0.0);

  // Cooling: eight lines by position; warpage: one line, after the filling section.
  const auto cool = section(prc, "[Cool_ProcessData]", 0, kCoolProcessIds);
  EXPECT_TRUE(cool.at(33006) == 1.0 || cool.at(33006) == 2.0);
  EXPECT_EQ(cool.at(33001), flpk.at(31002));
  const auto warp = section(prc, "[Warp_ProcessData]", 0, kWarpProcessIds);
  EXPECT_EQ(warp.at(35001), 25.0);
  const std::string text = harness::readFile(prc);
  EXPECT_LT(text.find("[Flpk_ProcessData]"), text.find("[Warp_ProcessData]"));
}

// ---------------------------------------------------------------------------------------------
// Circuits of the sample against its channel model.

int channelNodeCount(const fs::path& path, double* diameter) {
  const auto lines = harness::lines(harness::readFile(path));
  size_t i = 0;
  while (i < lines.size() && lines[i].find("*/") == std::string::npos) ++i;
  int elements = 0, nodes = 0;
  double dscale = 0, cscale = 0;
  EXPECT_EQ(std::sscanf(lines.at(i + 1).c_str(), "%d %d %lf %lf", &elements, &nodes, &dscale,
                        &cscale), 4);
  int e = 0, n1 = 0, n2 = 0, n3 = 0, code = 0;
  EXPECT_EQ(std::sscanf(lines.at(i + 2).c_str(), "%d %d %d %d %lf %d", &e, &n1, &n2, &n3, diameter,
                        &code), 6);
  *diameter *= dscale;
  return nodes;
}

TEST(SampleJob, CircuitsRunThroughTheChannelModel) {
  double diameter = 0;
  const int nodes = channelNodeCount(kPlate / "plate.CG3", &diameter);
  const auto lines = harness::lines(harness::readFile(kPlate / "plate.PRC"));
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind("[Pipes_ProcessData]", 0) != 0) ++i;
  ASSERT_LT(i + 2, lines.size());
  const int circuits = std::stoi(lines[i + 2]);   // the line after the section line is skipped
  ASSERT_EQ(circuits, 2);
  for (int k = 1; k <= circuits; ++k) {
    int number = 0, inlet = 0, outlet = 0, kind = -1;
    double v = 0, t = 0, cp = 0, cond = 0, rho = 0, mu = 0;
    ASSERT_EQ(std::sscanf(lines.at(i + 2 + k).c_str(), "%d %d %d %d %le %le %le %le %le %le",
                          &number, &inlet, &outlet, &kind, &v, &t, &cp, &cond, &rho, &mu),
              10);
    EXPECT_EQ(number, k);
    EXPECT_GE(inlet, 1);
    EXPECT_LE(inlet, nodes);
    EXPECT_GE(outlet, 1);
    EXPECT_LE(outlet, nodes);
    EXPECT_NE(inlet, outlet);
    EXPECT_EQ(kind, 0) << "flow-rate boundary";
    // Water: Prandtl number in the range of the heat-transfer law, turbulent flow.
    const double pr = cp * mu / cond;
    const double re = 4.0 * rho * v / (3.141592653589793 * diameter * mu);
    EXPECT_GT(pr, 0.7);
    EXPECT_LT(pr, 120.0);
    EXPECT_GT(re, 4000.0);
  }
}

// ---------------------------------------------------------------------------------------------
// The material file, line by line as the polymer property reader takes it.

struct MaterialLine {
  std::string label;
  int count = 0;
  std::vector<double> values;
};

// Reads "label= count v1 v2 ..." (or, for `unlabelled`, "count v1 ...").
MaterialLine materialLine(const std::string& line, bool unlabelled = false) {
  MaterialLine m;
  std::string rest = line;
  if (!unlabelled) {
    const size_t eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << line;
    m.label = line.substr(0, eq);
    rest = line.substr(eq + 1);
  }
  std::istringstream in(rest);
  EXPECT_TRUE(static_cast<bool>(in >> m.count)) << line;
  for (double v; in >> v;) m.values.push_back(v);
  return m;
}

struct MaterialSection {
  std::vector<std::string> lines;   // the section's lines after the section line
};

MaterialSection materialSection(const std::vector<std::string>& file, const std::string& name,
                                size_t* at = nullptr) {
  MaterialSection s;
  size_t i = 0;
  while (i < file.size() && file[i].rfind(name, 0) != 0) ++i;
  EXPECT_LT(i, file.size()) << name;
  if (at) *at = i;
  for (++i; i < file.size() && file[i].rfind("[", 0) != 0; ++i) s.lines.push_back(file[i]);
  return s;
}

// First-kind lines 8 to 27 (1-based line numbers; line 13 has a second, unlabelled row).
std::map<int, MaterialLine> polymerLines(const MaterialSection& s) {
  std::map<int, MaterialLine> m;
  size_t row = 0;
  for (int line = 1; line <= 27; ++line) {
    const std::string& text = s.lines.at(row++);
    if (line <= 7) {
      EXPECT_NE(text.find('='), std::string::npos) << line;
      m[line].label = text.substr(0, text.find('='));
      if (line != 3 && line != 4) m[line].values = {std::stod(text.substr(text.find('=') + 1))};
      continue;
    }
    m[line] = materialLine(text);
    if (line == 13) m[130] = materialLine(s.lines.at(row++), true);
  }
  EXPECT_EQ(row, s.lines.size()) << "lines after line 27";
  return m;
}

TEST(SampleMaterial, LinesFollowTheTableOfTheFirstKindSection) {
  const auto file = harness::lines(harness::readFile(kPlate / "plate.MAL"));
  size_t first = 0, mold = 0, coolant = 0;
  const auto polymer = polymerLines(materialSection(file, "[First_Kind]", &first));
  const auto mould = materialSection(file, "[Mold_Material]", &mold);
  const auto water = materialSection(file, "[Cool_Material]", &coolant);
  EXPECT_LT(first, mold) << "the cooling program reads on from [First_Kind]";
  EXPECT_LT(mold, coolant);
  EXPECT_EQ(harness::readFile(kPlate / "plate.MAL").find("[Second_Kind]"), std::string::npos);

  EXPECT_EQ(polymer.at(1).values.at(0), 1.0) << "material data present";
  // Counts are model codes: a constant specific heat and conductivity, Cross-WLF (7) and the
  // two-domain Tait form (13); no cure kinetics (a thermoplastic).
  const std::map<int, std::pair<int, int>> counts = {
      {8, {1, 2}},   {9, {1, 6}},   {10, {1, 6}}, {11, {7, 10}}, {12, {13, 15}},
      {13, {0, 15}}, {130, {0, 15}}, {14, {2, 15}}, {15, {2, 15}}, {16, {2, 15}},
      {17, {0, 15}}, {20, {0, 6}},  {27, {1, 15}}};
  for (const auto& [line, c] : counts) {
    EXPECT_EQ(polymer.at(line).count, c.first) << "line " << line;
    EXPECT_LE(polymer.at(line).count, c.second) << "line " << line;
    EXPECT_EQ(polymer.at(line).values.size(), static_cast<size_t>(c.first)) << "line " << line;
  }
  for (int line : {18, 19, 21, 22, 23, 24, 25, 26}) EXPECT_EQ(polymer.at(line).count, 0) << line;
  for (const auto* s : {&mould, &water})
    for (size_t k = 2; k < s->lines.size(); ++k) EXPECT_EQ(materialLine(s->lines[k]).count, 1);
  EXPECT_EQ(mould.lines.size(), 5u);
  EXPECT_EQ(water.lines.size(), 6u);
}

// Cross-WLF (code 7): c1 D1, c2 D2, c4 A1, c5 A2, c6 tau*, c7 n; CGS. Zero-shear viscosity, and
// the viscosity at a shear rate: eta0 / (1 + (eta0 rate / tau*)^(1 - n)).
double zeroShear(const std::vector<double>& c, double t_kelvin) {
  const double dt = t_kelvin - c[1];
  return c[0] * std::exp(-c[3] * dt / (c[4] + dt));
}

double crossWlf(const std::vector<double>& c, double t_kelvin, double shear_rate) {
  const double eta0 = zeroShear(c, t_kelvin);
  return eta0 / (1.0 + std::pow(eta0 * shear_rate / c[5], 1.0 - c[6]));
}

// The solvers take the shear stress tau and solve w = 1 / (1 + (tau / (w tau*))^(1 - n)) for
// w = eta / eta0; the fixed point, relaxed.
double crossRatioAtStress(const std::vector<double>& c, double tau) {
  double w = 1.0;
  for (int k = 0; k < 2000; ++k) w += 0.5 * (1.0 / (1.0 + std::pow(tau / (w * c[5]), 1.0 - c[6])) - w);
  return w;
}

// Two-domain Tait (code 13), b1m..b9 in file order; CGS.
double taitDensity(const std::vector<double>& b, double p, double t) {
  const double tt = b[8] + b[9] * p, dt = t - b[8];
  double v0, bb, vt = 0.0;
  if (t >= tt) {
    v0 = b[0] + b[1] * dt;
    bb = b[2] * std::exp(-b[3] * dt);
  } else {
    v0 = b[4] + b[5] * dt;
    bb = b[6] * std::exp(-b[7] * dt);
    vt = b[10] * std::exp(b[11] * dt - b[12] * p);
  }
  return 1.0 / (v0 * (1.0 - 0.0894 * std::log(1.0 + p / bb)) + vt);
}

TEST(SampleMaterial, ValuesArePhysicalInCgsUnits) {
  const auto file = harness::lines(harness::readFile(kPlate / "plate.MAL"));
  const auto polymer = polymerLines(materialSection(file, "[First_Kind]"));
  const auto& visc = polymer.at(11).values;
  const auto& pvt = polymer.at(12).values;
  const double melt = 230.0 + 273.15, room = 25.0 + 273.15;
  // A PP melt at 230 oC: zero-shear viscosity 1000 to 5000 Pa s, 50 to 200 Pa s at 1000 1/s
  // (1 Pa s = 10 poise); the stress form that the solvers iterate gives the same viscosity.
  const double eta0 = zeroShear(visc, melt);
  EXPECT_GT(eta0, 1e4);
  EXPECT_LT(eta0, 5e4);
  const double eta = crossWlf(visc, melt, 1000.0);
  EXPECT_GT(eta, 500.0);
  EXPECT_LT(eta, 2000.0);
  EXPECT_NEAR(crossRatioAtStress(visc, eta * 1000.0) * eta0, eta, 1e-6 * eta);
  // Thinner when hotter.
  EXPECT_LT(zeroShear(visc, melt + 20.0), eta0);
  // Density: melt 0.72 to 0.76 g/cm3 at 0.1 MPa (1e6 dyn/cm2), solid 0.89 to 0.91 at 25 oC,
  // denser under 50 MPa; the transition temperature at zero pressure is the one of line 8.
  EXPECT_GT(taitDensity(pvt, 1e6, melt), 0.72);
  EXPECT_LT(taitDensity(pvt, 1e6, melt), 0.76);
  EXPECT_GT(taitDensity(pvt, 1e6, room), 0.89);
  EXPECT_LT(taitDensity(pvt, 1e6, room), 0.91);
  EXPECT_GT(taitDensity(pvt, 5e8, melt), taitDensity(pvt, 1e6, melt));
  EXPECT_NEAR(pvt[8] - 273.15, polymer.at(8).values.at(0), 1e-9);
  // Specific heat 1.5 to 3.5 J/(g K) = 1.5e7 to 3.5e7 erg/(g K); conductivity 0.1 to 0.3 W/(m K).
  EXPECT_GT(polymer.at(9).values.at(0), 1.5e7);
  EXPECT_LT(polymer.at(9).values.at(0), 3.5e7);
  EXPECT_GT(polymer.at(10).values.at(0), 1e4);
  EXPECT_LT(polymer.at(10).values.at(0), 3e4);
  // Modulus 1 to 2 GPa (1e10 to 2e10 dyn/cm2); the shear modulus is E / (2 (1 + nu)).
  const double e = polymer.at(15).values.at(0), nu = polymer.at(16).values.at(0);
  EXPECT_GT(e, 1e10);
  EXPECT_LT(e, 2e10);
  EXPECT_NEAR(polymer.at(27).values.at(0), e / (2.0 * (1.0 + nu)), 1e-3 * e);
  // The ejection temperature lies between the mould temperature and the transition.
  EXPECT_GT(polymer.at(7).values.at(0), 50.0);
  EXPECT_LT(polymer.at(7).values.at(0), polymer.at(8).values.at(0));
}

}  // namespace
