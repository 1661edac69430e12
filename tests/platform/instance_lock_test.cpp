/*
 * Tests the single-instance lock for a GUID in a folder. The first lock owns a shared block file
 * and publishes a window value into it, and later locks only read that value. Ownership passes on
 * after Release and Acquire, or by waiting with a timeout until the owner is destroyed. A later
 * lock ignores a block whose layout it does not know.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "support/temp_home.h"

namespace platform {
namespace {

TEST(InstanceLock, TheFirstOwnsTheBlockAndLaterOnesReadIt) {
  testing_support::TempHome home;
  std::string folder = home.Path() + "/run";
  InstanceLock first("{guid}", folder);
  ASSERT_TRUE(first.IsFirst());
  // Only the owner's write reaches the block, so this value must survive the second lock's attempt
  // below.
  first.PublishWindow(4242);

  InstanceLock second("{guid}", folder);
  EXPECT_FALSE(second.IsFirst());
  ASSERT_TRUE(second.HasBlock());
  EXPECT_EQ(second.PublishedWindow(), 4242u);
  second.PublishWindow(7);  // only the first writes
  EXPECT_EQ(first.PublishedWindow(), 4242u);

  // Release gives up ownership so that the second lock's Acquire can take it.
  first.Release();
  second.Acquire();
  EXPECT_TRUE(second.IsFirst());
}

TEST(InstanceLock, ABlockOfAnotherLayoutIsIgnored) {
  testing_support::TempHome home;
  std::string folder = home.Path() + "/run";
  InstanceLock first("{g}", folder);
  // Overwrites the first byte of the block file named after the GUID, so the next lock finds a
  // layout it does not accept.
  std::fstream block(folder + "/{g}_shmem", std::ios::in | std::ios::out | std::ios::binary);
  block.put(9);
  block.close();
  InstanceLock second("{g}", folder);
  EXPECT_FALSE(second.IsFirst());
  EXPECT_FALSE(second.HasBlock());
}

TEST(InstanceLock, ALaterInstanceCanWaitForTheFirstToEnd) {
  testing_support::TempHome home;
  std::string folder = home.Path() + "/run";
  auto first = std::make_unique<InstanceLock>("{guid}", folder);
  InstanceLock later("{guid}", folder);
  // While the first lock lives, the wait runs out and returns false.
  EXPECT_FALSE(later.WaitToBeFirst(300));
  std::thread ending([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Destroying the first lock after 300 ms must end the wait well inside its 5000 ms limit.
    first.reset();
  });
  EXPECT_TRUE(later.WaitToBeFirst(5000));
  ending.join();
  EXPECT_TRUE(later.IsFirst());
}

}  // namespace
}  // namespace platform
