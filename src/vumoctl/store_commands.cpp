/*
 * Implements `vumoctl check`, `import` and `messages` on the client's own store. Each command
 * validates its arguments and then calls OpenStore, returning kExitStoreUnavailable when that
 * fails. Check and import both build a CMurmexDoc over SystemEnvironment. Check runs the refresh
 * operation, prints per-channel counts and always finishes with OnCloseDocument, whose save result
 * AfterSave folds into the exit code. Import saves the state before importing and maps each
 * ImportOutcome status to a message and exit code. Messages reads the stored messages directly and
 * prints them as JSON or as tab-separated rows.
 */
#include "vumoctl/store_commands.h"

#include <ostream>

#include "engine/filter_explain.h"
#include "engine/murmex_doc.h"
#include "server/cancellation.h"
#include "server/proxy_error.h"
#include "store/database.h"
#include "store/message_store.h"
#include "vumoctl/eval_command.h"
#include "vumoctl/json_text.h"
#include "vumoctl/store_access.h"
#include "vumoctl/system_environment.h"

namespace vumoctl {
namespace {

// Returns kExitUsage so that callers can write `return Usage(...)`.
int Usage(std::ostream& err, const char* usage) {
  err << "usage: vumoctl " << usage << "\n";
  return kExitUsage;
}

// Joins {"a", "b"} as "a, b" and gives "(none)" for an empty list; a list holding only empty
// strings also gives "(none)", because `text` stays empty.
std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text.empty() ? "(none)" : text;
}

// "vumoctl: " and the text the client shows for a store that could not be written.
void ReportNotStored(std::ostream& err, const std::string& sqliteText) {
  // The StoreWriteError is built only for its message text and is never thrown here.
  err << "vumoctl: " << engine::StoreWriteError(sqliteText).what() << "\n";
}

// The exit code after the closing save: a failed save fails a run that had not failed already
// (a run that had is reported once, by its first failure).
int AfterSave(const store::WriteResult& saved, int code, std::ostream& err) {
  // A cancelled run (130) whose save also fails still returns 130 and prints only the cancel
  // message. A successful run whose save fails prints the save error and returns kExitRefused (1).
  if (saved || code != kExitOk) return code;
  ReportNotStored(err, saved.Error());
  return kExitRefused;
}

int NotImported(std::ostream& err, const std::string& file, const std::string& sqliteText) {
  err << "vumoctl: nothing of " << file << " was imported: the message store could not be "
      << "written: " << sqliteText << "\n";
  return kExitRefused;
}

}  // namespace

int RunCheck(const std::vector<std::string>& args, const server::HostInfo& host, std::ostream& out,
             std::ostream& err) {
  engine::StartupState startup;
  // The check runs in unattended mode, as the client's scheduled check does.
  startup.autoMode = true;
  bool explain = false;
  // An unknown argument stops the command before the store is opened.
  for (const std::string& arg : args) {
    if (arg == "--test")
      startup.testMode = true;
    else if (arg == "--explain")
      explain = true;
    else
      return Usage(err, "check [--test] [--explain]");
  }
  // Only the success of the open matters here; the returned pointer is not kept.
  if (!OpenStore(err)) return kExitStoreUnavailable;
  engine::CMurmexDoc doc(SystemEnvironment(startup, host));
  doc.OnNewDocument();
  // A client that has not opted in still closes the document, so a failed save alone can fail this
  // run.
  if (!doc.Settings().OptedIn()) {
    out << "The user has not opted in to receive messages: no server was contacted.\n";
    return AfterSave(doc.OnCloseDocument(), kExitOk, err);
  }
  int code = kExitOk;
  // The same token is shared by the signal guard and the operation, so a signal cancels the
  // exchange in flight.
  server::CancelToken cancel = server::NewCancelToken();
  try {
    // Ctrl+C or SIGTERM ends the exchange in flight; the check then ends as after a server error.
    server::CancelOnSignals signals(cancel);
    // The signal guard lives only for this try block. Exceptions of other types leave RunCheck
    // without OnCloseDocument being called.
    engine::RunToEnd(*doc.RefreshAndCheckOperation(cancel));
  } catch (const engine::StoreWriteError& e) {
    err << "vumoctl: " << e.what() << "\n";
    code = kExitRefused;
  } catch (const server::CancelledError&) {
    err << "vumoctl: the check was cancelled; what the channels asked before sent is kept\n";
    code = kExitCancelled;
  } catch (const server::ProxyError& e) {
    err << "vumoctl: " << e.what() << " (code " << e.Code() << ")\n";
    code = kExitServerError;
  }
  // Printed even after a failure, for whatever the last check recorded per channel.
  for (const engine::ChannelCheck& channel : doc.LastCheck())
    out << channel.code << ": topics " << Join(channel.topicsAsked) << "; " << channel.offersReceived
        << " offers received, " << channel.offersStored << " stored\n";
  // The unread count is printed only when the check itself succeeded.
  if (code == kExitOk) out << "unread messages: " << doc.UnreadCount() << "\n";
  // The explanation of dropped offers is printed whatever the exit code is.
  if (explain) {
    engine::FilterContext context(doc.Settings(), doc.Host());
    out << engine::ExplainDroppedOffers(doc, context);
  }
  // What was received before a server error is kept, as the client keeps it.
  return AfterSave(doc.OnCloseDocument(), code, err);
}

int RunImport(const std::vector<std::string>& args, const server::HostInfo& host, std::ostream& out,
              std::ostream& err) {
  // Exactly one non-empty argument that does not start with '-', so an option is never taken for a
  // file name.
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return Usage(err, "import FILE");
  if (!OpenStore(err)) return kExitStoreUnavailable;
  engine::StartupState startup;
  engine::CMurmexDoc doc(SystemEnvironment(startup, host));
  doc.LoadWorkingSet();  // the state saved keeps what is stored
  // Saved first: a new installation id goes into the addresses of the file's messages.
  if (store::WriteResult saved = doc.SaveState(); !saved)
    return NotImported(err, args[0], saved.Error());
  engine::ImportOutcome outcome = doc.ImportRegistration(args[0], true);
  using Status = engine::ImportOutcome::Status;
  // Only Stored exits with kExitOk; StoreFailed reports the store's own error text, and the other
  // statuses print their reason and fall through to kExitRefused.
  switch (outcome.status) {
    case Status::Stored:
      out << "Imported " << args[0] << ": " << outcome.records << " records and "
          << outcome.messages << " messages stored.\n";
      return kExitOk;
    case Status::NothingStored:
      err << "vumoctl: " << args[0] << " was recorded as loaded but held no record or message "
          << "for its manufacturer.\n";
      break;
    case Status::Invalid:
      err << "vumoctl: " << args[0] << " is not a valid registration file (missing, unreadable or "
          << "with a format error); nothing was imported.\n";
      break;
    case Status::AlreadyLoaded:
      err << "vumoctl: a registration file with the identity of " << args[0]
          << " was imported before; it is not imported again.\n";
      break;
    case Status::NoManufacturer:
      err << "vumoctl: " << args[0] << " has no single mfgrinfo section with a four-character "
          << "manufacturer code; nothing was imported.\n";
      break;
    case Status::StoreFailed:
      return NotImported(err, args[0], outcome.error);
  }
  return kExitRefused;
}

int RunMessages(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool json = args.size() == 1 && args[0] == "--json";
  if (!args.empty() && !json) return Usage(err, "messages [--json]");
  store::Database* db = OpenStore(err);
  if (!db) return kExitStoreUnavailable;
  // Unlike `status`, which then reports zero counts, failing to ensure the tables is treated as an
  // unavailable store (exit code 4).
  if (!store::EnsureMessageTables(*db)) return kExitStoreUnavailable;
  // Every stored message is listed, including deleted ones and those without a URL, which the
  // status counts skip.
  std::vector<store::Message> messages = store::LoadEveryMessage(*db);
  if (json) {
    out << MessagesJson(messages);
    return kExitOk;
  }
  // The header names the columns in the same order as each row written below.
  out << "id\tchannel\ttopic\tadded\tstate\torder\ttitle\turl\n";
  for (const store::Message& m : messages) {
    // Shows read state and deletion together, for example "read,deleted".
    std::string state = std::string(m.unread ? "unread" : "read") + (m.deleted ? ",deleted" : "");
    out << m.id << "\t" << m.Param("mfgr") << "\t" << m.Param("topic") << "\t" << m.Param("added")
        << "\t" << state << "\t" << m.msgorder << "\t" << m.Param("title") << "\t" << m.Param("url")
        << "\n";
  }
  return kExitOk;
}

}  // namespace vumoctl
