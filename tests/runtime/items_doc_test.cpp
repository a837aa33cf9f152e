// The guide to the output files (docs/outputs.md) against the one table of item numbers
// (runtime/items.h): every number declared there stands in the first cell of a row of one of the
// guide's item tables (columns item | name | unit ...) with a unit, and every number such a row
// gives is declared, so that neither side drifts from the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The cells of a markdown table line ("| a | b |" -> {"a", "b"}).
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t at = line.find('|');
  while (at != std::string::npos) {
    const size_t next = line.find('|', at + 1);
    if (next == std::string::npos) break;
    cells.push_back(Trim(line.substr(at + 1, next - at - 1)));
    at = next;
  }
  return cells;
}

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  static const std::regex kNumber("\\b[0-9]{5}\\b");
  for (std::sregex_iterator it(text.begin(), text.end(), kNumber), end; it != end; ++it)
    numbers.push_back(std::stoi(it->str()));
  return numbers;
}

// name -> value of every `constexpr int kName = 12345;` of the item table.
std::map<std::string, int> DeclaredItems() {
  const std::string text = harness::readFile(fs::path(SUITE_SOURCE_DIR) / "runtime" / "items.h");
  std::map<std::string, int> items;
  static const std::regex kDeclaration("constexpr int (k[A-Za-z0-9]+) = ([0-9]+);");
  for (std::sregex_iterator it(text.begin(), text.end(), kDeclaration), end; it != end; ++it)
    items[(*it)[1].str()] = std::stoi((*it)[2].str());
  return items;
}

// item number -> the unit cells of the guide's item-table rows that give it.
std::map<int, std::vector<std::string>> DocumentedItems(std::string& problems) {
  const std::vector<std::string> lines = harness::lines(harness::readFile(fs::path(SUITE_SOURCE_DIR) / "docs" / "outputs.md"));
  std::map<int, std::vector<std::string>> documented;
  bool item_table = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line.rfind("|", 0) != 0) {
      item_table = false;
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    if (k + 1 < lines.size() && lines[k + 1].rfind("|---", 0) == 0) {
      // A header: an item table names its first column "item" and its third "unit..."
      item_table = cells.size() >= 3 && cells[0] == "item" && cells[2].rfind("unit", 0) == 0;
      continue;
    }
    if (!item_table || line.rfind("|---", 0) == 0) continue;
    if (cells.size() < 3) {
      problems += "short item row: " + line + "\n";
      continue;
    }
    const std::vector<int> numbers = Numbers(cells[0]);
    if (numbers.empty()) problems += "item row without an item number: " + line + "\n";
    for (int n : numbers) documented[n].push_back(cells[2]);
  }
  return documented;
}

TEST(ItemsGuide, EveryItemNumberStandsInTheGuideWithAUnit) {
  const std::map<std::string, int> declared = DeclaredItems();
  ASSERT_GT(declared.size(), 100u);   // the table was read
  std::string problems;
  const std::map<int, std::vector<std::string>> documented = DocumentedItems(problems);
  EXPECT_EQ(problems, "");
  for (const auto& [name, number] : declared) {
    const auto it = documented.find(number);
    if (it == documented.end()) {
      ADD_FAILURE() << name << " = " << number << " is not in an item table of docs/outputs.md";
      continue;
    }
    for (const std::string& unit : it->second) EXPECT_NE(unit, "") << name << " = " << number << " has no unit";
  }
}

TEST(ItemsGuide, EveryItemNumberOfTheGuideIsDeclared) {
  std::set<int> declared;
  for (const auto& [name, number] : DeclaredItems()) declared.insert(number);
  std::string problems;
  for (const auto& [number, units] : DocumentedItems(problems))
    EXPECT_EQ(declared.count(number), 1u) << number << " stands in docs/outputs.md but not in runtime/items.h";
}

}  // namespace
