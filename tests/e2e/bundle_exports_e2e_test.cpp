// The bundle's exports used directly, as scanners use them within one process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/vst3/vst3.h"
#include "tests/e2e/e2e_support.h"

namespace {

using namespace Steinberg;

class BundleExports : public ::testing::Test {
 protected:
  void SetUp() override {
    E2E_REQUIRE_BUNDLE();
    handle_ = dlopen((e2e::BundlePath() + "/Contents/x86_64-linux/Quelvarin3.so").c_str(),
                     RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    entry_ = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
    exit_ = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
    getFactory_ = reinterpret_cast<GetFactoryProc>(dlsym(handle_, "GetPluginFactory"));
    ASSERT_TRUE(entry_ && exit_ && getFactory_);
    ASSERT_TRUE(entry_(handle_));
  }
  void TearDown() override {
    if (exit_) {
      EXPECT_TRUE(exit_());
    }
    if (handle_) dlclose(handle_);
  }

  void* handle_ = nullptr;
  bool (*entry_)(void*) = nullptr;
  bool (*exit_)() = nullptr;
  GetFactoryProc getFactory_ = nullptr;
};

TEST_F(BundleExports, SecondGetAddsOneReferenceToTheSameFactory) {
  IPluginFactory* first = getFactory_();
  IPluginFactory* second = getFactory_();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  // Our extra reference and the two from GetPluginFactory: release returns what is left.
  EXPECT_EQ(first->addRef(), 3u);
  EXPECT_EQ(first->release(), 2u);
  second->release();
  first->release();
}

// A host that releases the factory and asks again gets a working factory, not a destroyed one.
TEST_F(BundleExports, FactoryReleasedThenFetchedAgainWorks) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    IPluginFactory* factory = getFactory_();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->countClasses(), 2);
    PFactoryInfo info{};
    EXPECT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Kelmorvast");
    EXPECT_EQ(factory->release(), 0u);
  }
}

}  // namespace
