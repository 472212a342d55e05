#pragma once
// Writes the fake encoder's scripts and rules file into its script folder (FOLDER/s/).
#include <fstream>
#include <string>
#include <vector>

inline void FakeEncoder_WriteScript(const std::string& root, const std::string& name,
                                    const std::string& text) {
  std::ofstream(root + "s/" + name, std::ios::binary) << text;
}

// One rule per line: PATTERN, SCRIPT, EXIT, SETTINGS; a probe no rule answers fails.
inline void FakeEncoder_WriteRules(const std::string& root, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  text += "^-i \t-\t1\n";
  std::ofstream(root + "s/rules", std::ios::binary) << text;
}
