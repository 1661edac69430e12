#pragma once
// Explanations of filter decisions for support staff and channel authors: a message's filter
// evaluated against its channel's registration records exactly as the check evaluates it
// (PassesForRecords), with every call, what the probes read, each record's value and the
// decision. No toolkit here, so the message window can show the same text; used on the
// user-interface thread.
#include <optional>
#include <string>
#include <vector>

#include "engine/filter_context.h"
#include "engine/murmex_doc.h"
#include "filter/evaluation_trace.h"
#include "server/server_api.h"
#include "store/message.h"
#include "store/registration_records.h"

namespace engine {

// One record's evaluation.
struct RecordEvaluation {
  store::RegRecord record;  // as the filter saw it
  filter::EvaluationTrace trace;
  bool passed = false;
};

struct FilterExplanation {
  size_t recordCount = 0;  // the channel's records; 0: one empty record stood in
  std::vector<RecordEvaluation> evaluated;  // in the check's order, up to the first that passed
  bool kept = false;                        // the check's decision
};

// Evaluates `filterText` as the check does: against each of `records` in order until one passes,
// against one empty record when there are none, an error counting as false; every evaluation is
// traced. The context's parser has no observer afterwards.
FilterExplanation ExplainFilter(const store::RecordList& records, FilterContext& context,
                                const std::string& filterText);

// The explanation as text: for each record evaluated "record N" (1-based) with its fields, the
// tree of calls and the value, indented below it; a line for the records the check did not get
// to; then the decision: "kept by record N", "dropped", or, when no record passed and an
// evaluation failed, "filter error: TEXT (the check counts an error as false: dropped)".
std::string FormatExplanation(const FilterExplanation& explanation);

// A line naming the message ("message ID (channel C, topic T): `source`"), its filter and the
// explanation of it against `records` (the channel's, in the check's order), or "no filter: kept"
// when its "message_filter" is empty.
std::string ExplainMessage(const store::Message& message, const std::string& source,
                           const store::RecordList& records, FilterContext& context);

// The registration records of channel `code` in the document, in the check's order; an empty
// list when it has none (nothing is added to the document).
const store::RecordList& ChannelRecords(const CMurmexDoc& doc, const std::string& code);

// The offer `id` as the server makes it now, asked as the check asks: for each channel of the
// document's catalogue that the check asks, in order, the same request (topics, records or one
// empty record, subscriptions with their first-check times as the check would set them, client
// description). Nothing is stored and the document is not changed. Nothing when no channel
// asked is offered `id`. Throws server::ProxyError as the check does.
std::optional<store::Message> FindOffer(CMurmexDoc& doc, server::ServerApi& api,
                                        const std::string& id);

// The explanation (as ExplainMessage) of every offer the filter dropped in the document's last
// check, channel by channel, evaluated again against the channel's records.
std::string ExplainDroppedOffers(CMurmexDoc& doc, FilterContext& context);

}  // namespace engine
