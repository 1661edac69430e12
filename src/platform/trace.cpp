#include "platform/trace.h"

#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

TraceSink& CurrentSink() {
  static TraceSink sink;
  return sink;
}

}  // namespace

TraceSink SetTraceSink(TraceSink sink) {
  std::lock_guard lock(SinkMutex());
  return std::exchange(CurrentSink(), std::move(sink));
}

void Trace(const std::string& text) {
  std::lock_guard lock(SinkMutex());
  if (CurrentSink()) CurrentSink()(text);
}

}  // namespace platform
