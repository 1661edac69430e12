/*
 * Tests InstanceLock. The first lock for a guid owns the lock and publishes its window id in a
 * block file in the folder. A later lock for the same guid reads that id and asks the window with
 * kInstanceRequest, getting true only when the window answers 1. Further tests cover ignoring a
 * block whose layout is wrong, handing ownership over with Release and Acquire, and WaitToBeFirst
 * timing out while the first lock lives but succeeding once it is destroyed.
 */
#include "app/instance_lock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/window_message.h"
#include "support/temp_home.h"

namespace app {
namespace {

TEST(InstanceLock, TheFirstOwnsTheBlockAndOthersAskItsWindow) {
  testing_support::TempHome home;
  std::string folder = home.Path() + "/run";
  InstanceLock first("{guid}", folder);
  ASSERT_TRUE(first.IsFirst());
  first.PublishWindow(4242);

  InstanceLock second("{guid}", folder);
  EXPECT_FALSE(second.IsFirst());
  ASSERT_TRUE(second.HasBlock());
  EXPECT_EQ(second.PublishedWindow(), 4242u);
  EXPECT_FALSE(second.AskRunningInstance());  // no window answers: it does not give way

  // The first instance's window gives way (1) or keeps running (0).
  for (int32_t answer : {0, 1}) {
    platform::MessageWindow window(MainWindowName(4242));
    ASSERT_TRUE(window.Valid());
    // The helper thread polls up to 200 times, 5 ms apart (about one second), answers
    // kInstanceRequest with `answer` and any other message with -1, and stops after handling one
    // request.
    std::thread serve([&] {
      for (int i = 0; i < 200; ++i) {
        if (window.HandleOne([&](const platform::WindowRequest& r) {
              return r.message == kInstanceRequest ? answer : -1;
            }))
          return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    EXPECT_EQ(second.AskRunningInstance(), answer == 1);
    serve.join();
  }

  // Once the first lock is released, the second can acquire it and becomes first.
  first.Release();
  second.Acquire();
  EXPECT_TRUE(second.IsFirst());
}

TEST(InstanceLock, ABlockOfAnotherLayoutIsIgnored) {
  testing_support::TempHome home;
  std::string folder = home.Path() + "/run";
  InstanceLock first("{g}", folder);
  // The block file is opened without truncation, so writing 9 overwrites only its first byte.
  std::fstream block(folder + "/{g}_shmem", std::ios::in | std::ios::out | std::ios::binary);
  block.put(9);
  block.close();
  InstanceLock second("{g}", folder);
  EXPECT_FALSE(second.IsFirst());
  EXPECT_FALSE(second.HasBlock());
  EXPECT_FALSE(second.AskRunningInstance());
}

TEST(InstanceLock, ALaterInstanceCanWaitForTheFirstToEnd) {
  testing_support::TempHome home;
  std::string folder = home.Path() + "/run";
  auto first = std::make_unique<InstanceLock>("{guid}", folder);
  InstanceLock later("{guid}", folder);
  // While the first lock lives, a 300 ms wait times out and returns false.
  EXPECT_FALSE(later.WaitToBeFirst(300));
  std::thread ending([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Destroying the first lock after 300 ms frees the lock for the waiting instance.
    first.reset();
  });
  EXPECT_TRUE(later.WaitToBeFirst(5000));
  ending.join();
  EXPECT_TRUE(later.IsFirst());
}

}  // namespace
}  // namespace app
