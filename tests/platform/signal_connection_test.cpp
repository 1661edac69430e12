#include "platform/signal_connection.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <iterator>
#include <utility>

namespace platform {
namespace {

void Count(GCancellable*, gpointer calls) { ++*static_cast<int*>(calls); }

// Counts GLib's warnings and criticals (a handler id it does not know, an instance that is not
// one) while it lives.
class GLibComplaints {
 public:
  GLibComplaints() {
    for (size_t i = 0; i < std::size(kDomains); ++i) ids_[i] = g_log_set_handler(kDomains[i], kLevels, Note, &count_);
  }
  ~GLibComplaints() {
    for (size_t i = 0; i < std::size(kDomains); ++i) g_log_remove_handler(kDomains[i], ids_[i]);
  }
  int Count() const { return count_; }

 private:
  static constexpr const char* kDomains[] = {"GLib", "GLib-GObject"};
  static constexpr auto kLevels =
      GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
  static void Note(const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }
  int count_ = 0;
  guint ids_[std::size(kDomains)] = {};
};

// Fires the "cancelled" signal once more.
void Fire(GCancellable* cancellable) {
  g_cancellable_reset(cancellable);
  g_cancellable_cancel(cancellable);
}

TEST(SignalConnection, TheHandlerRunsUntilItsConnectionGoes) {
  GLibComplaints complaints;
  GCancellable* cancellable = g_cancellable_new();
  int calls = 0;
  {
    SignalConnection connection(cancellable, "cancelled", G_CALLBACK(Count), &calls);
    EXPECT_TRUE(connection.Connected());
    Fire(cancellable);
    EXPECT_EQ(calls, 1);
  }
  Fire(cancellable);
  EXPECT_EQ(calls, 1);

  SignalConnection connection(cancellable, "cancelled", G_CALLBACK(Count), &calls);
  connection.Disconnect();
  EXPECT_FALSE(connection.Connected());
  connection.Disconnect();
  Fire(cancellable);
  EXPECT_EQ(calls, 1);
  g_object_unref(cancellable);
  EXPECT_EQ(complaints.Count(), 0);
}

TEST(SignalConnection, MovingHandsTheHandlerOver) {
  GLibComplaints complaints;
  GCancellable* cancellable = g_cancellable_new();
  int first = 0, second = 0;
  SignalConnection kept;
  {
    SignalConnection made(cancellable, "cancelled", G_CALLBACK(Count), &first);
    kept = std::move(made);
    EXPECT_FALSE(made.Connected());
  }
  Fire(cancellable);
  EXPECT_EQ(first, 1);  // the moved-from connection going did not take the handler

  SignalConnection other(cancellable, "cancelled", G_CALLBACK(Count), &second);
  kept = std::move(other);  // the handler it held before is disconnected
  SignalConnection last(std::move(kept));
  EXPECT_TRUE(last.Connected());
  Fire(cancellable);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  g_object_unref(cancellable);
  EXPECT_EQ(complaints.Count(), 0);
}

// A widget destroyed before the window that owns its connections: finalized, or disposed while
// someone still holds a reference (disposing drops its handlers); or a handler that other code
// disconnected by its data.
TEST(SignalConnection, AnInstanceOrHandlerThatWentFirstLeavesNothingToDisconnect) {
  GLibComplaints complaints;
  int calls = 0;
  {
    GCancellable* cancellable = g_cancellable_new();
    SignalConnection connection(cancellable, "cancelled", G_CALLBACK(Count), &calls);
    g_object_unref(cancellable);
    EXPECT_FALSE(connection.Connected());
  }
  {
    GCancellable* cancellable = g_cancellable_new();
    SignalConnection connection(cancellable, "cancelled", G_CALLBACK(Count), &calls);
    g_object_run_dispose(G_OBJECT(cancellable));
    EXPECT_FALSE(connection.Connected());
    connection.Disconnect();
    g_object_unref(cancellable);
  }
  {
    GCancellable* cancellable = g_cancellable_new();
    SignalConnection connection(cancellable, "cancelled", G_CALLBACK(Count), &calls);
    g_signal_handlers_disconnect_by_data(cancellable, &calls);
    EXPECT_FALSE(connection.Connected());
    connection.Disconnect();
    Fire(cancellable);
    g_object_unref(cancellable);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(complaints.Count(), 0);
}

}  // namespace
}  // namespace platform
