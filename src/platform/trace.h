#pragma once
// Diagnostic trace: the one place where failures that are not reported to callers (failed SQL
// statements, unreadable files) leave a text. By default the text is discarded; a test or a
// support build installs a sink to see it. Safe to call from any thread.
#include <functional>
#include <string>

namespace platform {

using TraceSink = std::function<void(const std::string&)>;

// Installs the sink (an empty function restores the discarding default) and returns the old one.
TraceSink SetTraceSink(TraceSink sink);

void Trace(const std::string& text);

}  // namespace platform
