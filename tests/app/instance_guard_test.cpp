#include "app/instance_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/window_message.h"
#include "support/temp_home.h"

namespace app {
namespace {

TEST(InstanceGuard, ALaterStartAsksTheFirstInstancesWindow) {
  testing_support::TempHome home;
  std::string folder = home.Path() + "/run";
  platform::InstanceLock first("{guid}", folder);
  first.PublishWindow(4242);
  platform::InstanceLock second("{guid}", folder);
  EXPECT_FALSE(AskRunningInstance(second));  // no window answers: it does not give way

  // The first instance's window gives way (1) or keeps running (0).
  for (int32_t answer : {0, 1}) {
    platform::MessageWindow window(MainWindowName(4242));
    ASSERT_TRUE(window.Valid());
    std::thread serve([&] {
      for (int i = 0; i < 200; ++i) {
        if (window.HandleOne([&](const platform::WindowRequest& r) {
              return r.message == kInstanceRequest ? answer : -1;
            }))
          return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    EXPECT_EQ(AskRunningInstance(second), answer == 1);
    serve.join();
  }

  // Without a block there is nobody to ask.
  platform::InstanceLock other("{other}", folder + "/none");
  EXPECT_FALSE(AskRunningInstance(other));
}

}  // namespace
}  // namespace app
