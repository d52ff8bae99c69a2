#pragma once
// Environment variables for the programs a test starts, put back as they were when it ends.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ProgramEnvironment {
 public:
  ProgramEnvironment() = default;
  ProgramEnvironment(const ProgramEnvironment&) = delete;
  ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;
  // Sets `name` to `value`, or unsets it where `value` is null.
  ProgramEnvironment& Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
    return *this;
  }
  ~ProgramEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
