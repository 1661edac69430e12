/*
 * Explains why a filter kept or dropped an offer by replaying PassesForRecords with an evaluation
 * trace attached, then turning each record's trace into text. ExplainFilter collects, for every
 * record tried, the record, the trace and the result. FormatExplanation writes these out and names
 * the records that were never reached. FindOffer repeats a check's requests on a copy of the
 * subscriptions to fetch one offer by id. ExplainDroppedOffers explains the offers the last check
 * dropped, against the records the document holds now.
 */
#include "engine/filter_explain.h"

#include "engine/channel_request.h"
#include "engine/client_settings.h"
#include "platform/product.h"

namespace engine {
namespace {

// Watches the parser's evaluations while it lives.
class Watching {
 public:
  // The observer stays set only while this object lives. The destructor clears it even when an
  // exception unwinds, so the parser never keeps a pointer to a trace that is gone.
  Watching(filter::Parser& parser, filter::EvaluationObserver& observer) : parser_(parser) {
    parser_.SetObserver(&observer);
  }
  ~Watching() { parser_.SetObserver(nullptr); }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;

 private:
  filter::Parser& parser_;
};

std::string RecordLine(size_t number, const FilterExplanation& explanation,
                       const store::RegRecord& record) {
  std::string line = "record " + std::to_string(number);
  if (explanation.recordCount == 0)
    return line + ": the channel has no registration records, so an empty one stands in";
  // The recid appears only when the record has one.
  if (!record.recid.empty()) line += " (recid " + filter::ShownText(record.recid) + ")";
  line += ":";
  if (record.fields.empty()) line += " no fields";
  for (const auto& [name, value] : record.fields)
    line += " " + filter::ShownText(name) + "=" + filter::ShownValue(value);
  return line;
}

// The filter on one line: its line breaks and tabs as spaces.
std::string OneLine(std::string text) {
  // Each such character becomes one space, so the text keeps its length.
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

}  // namespace

FilterExplanation ExplainFilter(const store::RecordList& records, FilterContext& context,
                                const std::string& filterText) {
  FilterExplanation explanation;
  explanation.recordCount = records.size();
  filter::EvaluationTrace trace;
  // `trace` is declared before `watching`, so the observer is removed before the trace is
  // destroyed.
  Watching watching(context.Parser(), trace);
  explanation.kept = PassesForRecords(
      records, context, filterText, [&](const store::RegRecord& record, bool passed) {
        // The trace is copied into the entry as it stands once this record's evaluation ends.
        explanation.evaluated.push_back({record, trace, passed});
      });
  return explanation;
}

std::string FormatExplanation(const FilterExplanation& explanation) {
  std::string text;
  // Points into `explanation`, which outlives this function's use of it.
  const std::string* error = nullptr;  // the first evaluation's that failed
  size_t number = 0;
  for (const RecordEvaluation& evaluation : explanation.evaluated) {
    text += RecordLine(++number, explanation, evaluation.record) + "\n";
    text += evaluation.trace.Format("  ");
    if (!error && evaluation.trace.Failed()) error = &evaluation.trace.Error();
  }
  // For example, with five records where the second passes, two are listed and "records 3 to 5"
  // are not evaluated; with only one record left, the text names just "record 5".
  if (number < explanation.recordCount) {
    text += number + 1 == explanation.recordCount
                ? "record " + std::to_string(number + 1)
                : "records " + std::to_string(number + 1) + " to " +
                      std::to_string(explanation.recordCount);
    text += ": not evaluated (the check stops at the first record that passes)\n";
  }
  if (explanation.kept)
    text += "kept by record " + std::to_string(number) + "\n";
  else if (error)
    text += "filter error: " + *error + " (the check counts an error as false: dropped)\n";
  else
    text += "dropped\n";
  return text;
}

std::string ExplainMessage(const store::Message& message, const std::string& source,
                           const store::RecordList& records, FilterContext& context) {
  std::string text = "message " + filter::ShownText(message.id) + " (channel " +
                     filter::ShownText(message.Param("mfgr")) + ", topic " +
                     filter::ShownText(message.Param("topic")) + "): " + source + "\n";
  std::string filterText = message.Param("message_filter");
  // An offer with an empty filter is explained as kept without any evaluation, just as the check
  // passes such offers straight through.
  if (filterText.empty()) return text + "no filter: kept\n";
  text += "filter: " + OneLine(filterText) + "\n";
  return text + FormatExplanation(ExplainFilter(records, context, filterText));
}

const store::RecordList& ChannelRecords(const CMurmexDoc& doc, const std::string& code) {
  // A static empty list lets a reference be returned for an unknown code.
  static const store::RecordList kNone;
  auto found = doc.RegistrationRecords().find(code);
  return found == doc.RegistrationRecords().end() ? kNone : found->second;
}

std::optional<store::Message> FindOffer(CMurmexDoc& doc, server::ServerApi& api,
                                        const std::string& id) {
  server::ClientInfo info = DescribeClient(doc.Host(), doc.Settings());
  bool autoUpdates = doc.Settings().IsOn(store::Setting::kAutomaticUpdates);
  // TopicsToAsk stamps first-check times, so it works on a copy and the document's subscriptions
  // stay unchanged.
  store::Subscriptions subscriptions = doc.Subscriptions();  // stamped here, never in the document
  int64_t now = platform::Now();
  // Channels are asked in catalogue order, one request each. The search stops at the first channel
  // whose offers contain the id, and later channels are not asked.
  for (const store::Channel& channel : doc.Channels()) {
    if (!TakesPart(channel, subscriptions, autoUpdates)) continue;
    store::TopicList topics = TopicsToAsk(channel, subscriptions, autoUpdates, now);
    store::RecordList records = RecordsToSend(doc.RegistrationRecords(), channel.code, now);
    info["mfgr"] = channel.code;
    store::MessageList offers =
        api.GetOffersForRecords(info, records, topics, subscriptions, doc.Settings().Get(store::Setting::kUserId));
    for (store::Message& offer : offers.messages)
      if (offer.id == id) return std::move(offer);
  }
  return std::nullopt;
}

std::string ExplainDroppedOffers(CMurmexDoc& doc, FilterContext& context) {
  std::string text;
  // Each dropped offer is explained against its channel's records as the document holds them now.
  for (const ChannelCheck& channel : doc.LastCheck())
    for (const store::Message& offer : channel.dropped)
      text += ExplainMessage(offer, "dropped by the check", ChannelRecords(doc, channel.code),
                             context);
  return text;
}

}  // namespace engine
