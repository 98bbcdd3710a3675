// The bundle loaded and unloaded again and again in one process, as hosts that rescan or reopen
// sessions do: every cycle must leave the process as it found it (no thread, no library torn
// out from under the host's threads, no memory; the sanitizer build checks leaks at exit).
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst3/vst3.h"
#include "tests/e2e/e2e_support.h"
#include "tests/platform/test_host.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string LibraryPath() { return e2e::BundlePath() + "/Contents/x86_64-linux/Quelvarin3.so"; }

// The shared objects in the process, and those of them with thread-local storage.
struct LoadedObjects {
  std::set<std::string> all;
  std::set<std::string> withTls;
};

LoadedObjects Loaded() {
  LoadedObjects objects;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* out = static_cast<LoadedObjects*>(data);
        if (!info->dlpi_name || !info->dlpi_name[0]) return 0;
        out->all.insert(info->dlpi_name);
        if (info->dlpi_tls_modid != 0) out->withTls.insert(info->dlpi_name);
        return 0;
      },
      &objects);
  return objects;
}

int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
  }
  return count;
}

// A joined thread can stay listed for a moment while the kernel finishes its exit, so the count
// gets a short while to come back before a thread counts as left behind.
int ThreadCountSettledAt(int expected) {
  int count = ThreadCount();
  for (int wait = 0; count != expected && wait < 200; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    count = ThreadCount();
  }
  return count;
}

bool BundleStillLoaded() {
  void* handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// One instance of the bundle's effect, from dlopen to dlclose, driven as a host drives it.
class LoadedBundle {
 public:
  LoadedBundle() {
    mHandle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
      ADD_FAILURE() << dlerror();
      return;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(mHandle, "ModuleEntry"));
    mExit = reinterpret_cast<bool (*)()>(dlsym(mHandle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(mHandle, "GetPluginFactory"));
    if (!entry || !mExit || !getFactory || !entry(mHandle)) {
      ADD_FAILURE() << "module entry points";
      return;
    }
    mFactory = getFactory();
    PClassInfo info{};
    if (!mFactory || mFactory->getClassInfo(0, &info) != kResultOk) {
      ADD_FAILURE() << "factory";
      return;
    }
    void* object = nullptr;
    if (mFactory->createInstance(info.cid, IComponent::iid, &object) != kResultOk || !object) {
      ADD_FAILURE() << "createInstance";
      return;
    }
    mComponent = static_cast<IComponent*>(object);
    mComponent->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&mProcessor));
    mComponent->queryInterface(IEditController::iid, reinterpret_cast<void**>(&mController));
    if (!mProcessor || !mController) {
      ADD_FAILURE() << "interfaces";
      return;
    }
    EXPECT_EQ(mComponent->initialize(static_cast<IHostApplication*>(mApp)), kResultOk);
    EXPECT_EQ(mController->initialize(static_cast<IHostApplication*>(mApp)), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    EXPECT_EQ(mProcessor->setupProcessing(setup), kResultOk);
    EXPECT_EQ(mComponent->setActive(true), kResultOk);
    EXPECT_EQ(mProcessor->setProcessing(true), kResultOk);
    mReady = true;
  }

  // A few blocks of a quiet sine, on the calling thread.
  void Process(int blocks) {
    if (!mReady) return;
    testhost::Block<float> block(2, 256);
    for (int b = 0; b < blocks; ++b) {
      for (auto& channel : block.in)
        for (size_t i = 0; i < channel.size(); ++i)
          channel[i] = 0.1f * static_cast<float>((i + b) % 17) / 17.0f;
      EXPECT_EQ(mProcessor->process(block.data), kResultOk);
    }
  }

  // Everything in the order a host undoes it, the module's exit and dlclose last.
  ~LoadedBundle() {
    if (mReady) {
      mProcessor->setProcessing(false);
      mComponent->setActive(false);
      mController->terminate();
      mComponent->terminate();
    }
    if (mController) mController->release();
    if (mProcessor) mProcessor->release();
    if (mComponent) mComponent->release();
    if (mFactory) mFactory->release();
    if (mExit) {
      EXPECT_TRUE(mExit());
    }
    if (mHandle) {
      EXPECT_EQ(dlclose(mHandle), 0);
    }
    mApp->release();
  }

 private:
  testhost::HostApplication* mApp = new testhost::HostApplication("plugin-host");
  void* mHandle = nullptr;
  bool (*mExit)() = nullptr;
  IPluginFactory* mFactory = nullptr;
  IComponent* mComponent = nullptr;
  IAudioProcessor* mProcessor = nullptr;
  IEditController* mController = nullptr;
  bool mReady = false;
};

// What one cycle may not leave behind: a thread, its own mapping, a library with thread-local
// storage unloaded from under the host's threads, or more libraries than the first cycle left.
void ExpectCleanCycles(int cycles, const std::function<void(LoadedBundle&)>& use) {
  const int threads = ThreadCount();
  std::set<std::string> afterFirst;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE(cycle);
    std::set<std::string> tlsWhileLoaded;
    {
      LoadedBundle bundle;
      use(bundle);
      tlsWhileLoaded = Loaded().withTls;
    }
    const LoadedObjects after = Loaded();
    ASSERT_FALSE(BundleStillLoaded()) << "dlclose left the bundle mapped";
    ASSERT_EQ(ThreadCountSettledAt(threads), threads) << "a thread outlived the module";
    for (const std::string& name : tlsWhileLoaded)
      ASSERT_TRUE(after.withTls.count(name))
          << name << " has thread-local storage and was unloaded";
    if (cycle == 0) afterFirst = after.all;
    ASSERT_EQ(after.all, afterFirst) << "libraries pile up from cycle to cycle";
  }
}

// The plug-in's data folder in a fresh folder of the test's own.
class ModuleUnload : public ::testing::Test {
 private:
  q3test::TempFolder mData;
  q3test::ScopedEnv mDataHome{"XDG_DATA_HOME", mData.Path()};
};

TEST_F(ModuleUnload, ThousandLoadProcessUnloadCyclesLeaveNothingBehind) {
  E2E_REQUIRE_BUNDLE();
  ExpectCleanCycles(1000, [](LoadedBundle& bundle) { bundle.Process(4); });
}

// A host's thread (its audio thread, say) runs the blocks, and lives on after the module is
// gone until the process ends: nothing of the module may be left in it. The sanitizer's leak
// check at exit walks this thread's stack and thread-local storage.
TEST_F(ModuleUnload, HostThreadOutlivesTheModule) {
  E2E_REQUIRE_BUNDLE();
  struct HostThread {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;
    std::atomic<int> done{0};
  };
  // Shared with a thread that never ends, so never destroyed.
  static HostThread* host = new HostThread();
  std::thread([] {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(host->mutex);
        host->wake.wait(lock, [] { return static_cast<bool>(host->job); });
        job = std::move(host->job);
        host->job = nullptr;
      }
      job();
      {
        std::lock_guard<std::mutex> lock(host->mutex);
        ++host->done;
      }
      host->wake.notify_all();
    }
  }).detach();
  auto onHostThread = [](std::function<void()> job) {
    const int before = host->done.load();
    {
      std::lock_guard<std::mutex> lock(host->mutex);
      host->job = std::move(job);
    }
    host->wake.notify_all();
    std::unique_lock<std::mutex> lock(host->mutex);
    host->wake.wait(lock, [&] { return host->done.load() > before; });
  };

  ExpectCleanCycles(3, [&](LoadedBundle& bundle) { onHostThread([&] { bundle.Process(50); }); });
  EXPECT_FALSE(BundleStillLoaded())
      << "something of the module keeps it loaded for the host thread";
  // The host thread goes on working after the module is gone.
  std::atomic<bool> ran{false};
  onHostThread([&] {
    std::vector<int> work(1000, 1);
    ran = work.back() == 1;
  });
  EXPECT_TRUE(ran.load());
}

}  // namespace
