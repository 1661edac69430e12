#pragma once
// A check as support sees it: the operation that checks (with or without the catalogue refresh
// before it) wrapped so that, however it ends, it leaves one entry in the check log of the store
// and one line in the program's log.
#include <exception>
#include <memory>

#include "engine/server_operation.h"
#include "store/check_log.h"

namespace engine {

class CMurmexDoc;

// The log line of a finished check: when, where, the counts and how it ended.
std::string CheckLogLine(const store::CheckRecord& record);

class RecordedCheck final : public ServerOperation {
 public:
  RecordedCheck(CMurmexDoc& doc, std::unique_ptr<ServerOperation> check);
  ~RecordedCheck() override;

  // A failure of the check ends it here, on the document's thread, so that it can be recorded:
  // Send keeps what it threw and the next Advance throws it.
  bool Advance() override;
  void Send() override;
  // Appends the record of a check that succeeded, for the check cycle to commit with its writes.
  store::WriteResult AppendSuccess();

 private:
  // Completes the record with how the check ended.
  void Complete(std::exception_ptr failure);
  void Record(std::exception_ptr failure);

  CMurmexDoc& doc_;
  std::unique_ptr<ServerOperation> check_;
  store::CheckRecord record_;
  bool started_ = false;
  bool appended_ = false;  // the record went into the check's transaction
  std::exception_ptr sendFailure_;
};

}  // namespace engine
