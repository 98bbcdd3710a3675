#pragma once

#include <string>

namespace q3test
{

// Sets an environment variable (removes it, for a null value) for the object's lifetime and
// puts back what stood there before. Child processes the test starts inherit it.
class ScopedEnv
{
public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // What stood there before; empty when the variable was not set.
  const std::string& Previous() const { return mPrevious; }

private:
  std::string mName;
  std::string mPrevious;
  bool mHadPrevious = false;
};

} // namespace q3test
