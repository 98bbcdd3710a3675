/*
 * Copies a variable's old value before changing it, since setenv may invalidate getenv's pointer,
 * and keeps set-but-empty apart from unset for the destructor.
 */
#include "tests/common/scoped_env.h"

#include <cstdlib>

namespace q3test
{

ScopedEnv::ScopedEnv(const char* name, const char* value) : mName(name)
{
  if (const char* previous = std::getenv(name))
  {
    mPrevious = previous;
    mHadPrevious = true;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
  if (mHadPrevious)
    setenv(mName.c_str(), mPrevious.c_str(), 1);
  else
    unsetenv(mName.c_str());
}

} // namespace q3test
