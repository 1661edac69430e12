/*
 * Carries out vumoctl explain: it parses the options, opens the store, loads the working set, then
 * explains the stored message's filter against its channel's registration records. A message that
 * is missing or stored as deleted is asked from the server instead, and only for an opted-in user.
 * Cancellation and a server error each map to their own exit code.
 */
#include "vumoctl/explain_command.h"

#include <memory>
#include <optional>
#include <ostream>

#include "engine/filter_explain.h"
#include "engine/murmex_doc.h"
#include "server/cancellation.h"
#include "server/proxy_error.h"
#include "store/message_store.h"
#include "vumoctl/eval_command.h"
#include "vumoctl/store_access.h"
#include "vumoctl/system_environment.h"

namespace vumoctl {
namespace {

int Usage(std::ostream& err, const std::string& problem) {
  err << "vumoctl explain: " << problem << "\nusage: vumoctl explain [--test] [--] ID\n";
  return kExitUsage;
}

// The offer `id` as the server makes it now, asked through the check's own server connection.
std::optional<store::Message> AskServer(engine::CMurmexDoc& doc, const std::string& id,
                                        server::CancelToken cancel) {
  // The server connection is opened with the cancel token before anything is asked, so a signal
  // can end the request.
  std::unique_ptr<server::ServerApi> api = doc.OpenServer(std::move(cancel));
  doc.LoadChannels();  // the stored catalogue: refreshing it would store it
  return engine::FindOffer(doc, *api, id);
}

}  // namespace

int RunExplain(const std::vector<std::string>& args, const server::HostInfo& host, std::ostream& out,
               std::ostream& err) {
  engine::StartupState startup;
  startup.autoMode = true;
  std::vector<std::string> ids;
  bool options = true;
  // A "--" ends the options; a lone "-" is taken as an ID.
  for (const std::string& arg : args) {
    if (options && arg == "--")
      options = false;
    else if (options && arg == "--test")
      startup.testMode = true;
    else if (options && arg.size() > 1 && arg[0] == '-')
      return Usage(err, "unknown option " + arg);
    else
      ids.push_back(arg);
  }
  // An empty ID is refused here as wrong usage.
  if (ids.size() != 1 || ids[0].empty()) return Usage(err, "give exactly one message ID");
  const std::string& id = ids[0];
  if (!OpenStore(err)) return kExitStoreUnavailable;
  // Nothing here writes: what the store held before is what it holds after.
  engine::DocumentEnvironment environment = SystemEnvironment(startup, host);
  engine::CMurmexDoc doc(environment);
  doc.LoadWorkingSet();
  engine::FilterContext context(doc.Settings(), doc.Host(), environment.machineRoot);

  store::Message stored = store::LoadMessage(doc.Db(), id);
  // The channel parameter both marks a message as stored with its filter and picks the
  // registration records it is evaluated against.
  std::string mfgr = stored.Param("mfgr");
  if (!mfgr.empty() && !stored.deleted) {
    out << engine::ExplainMessage(stored, "stored", engine::ChannelRecords(doc, mfgr), context);
    return kExitOk;
  }
  if (!mfgr.empty())
    out << "message " << id << " is stored as deleted, which keeps no filter: asking the server\n";
  // Without opt-in the command refuses before any server is contacted.
  if (!doc.Settings().OptedIn()) {
    err << "vumoctl: no message " << id << " is stored with its filter, and the user has not "
        << "opted in to receive messages: no server was contacted\n";
    return kExitRefused;
  }
  try {
    server::CancelToken cancel = server::NewCancelToken();
    // The signal guard lives until the try block ends, so it covers the whole server request.
    server::CancelOnSignals signals(cancel);
    std::optional<store::Message> offer = AskServer(doc, id, cancel);
    if (!offer) {
      err << "vumoctl: no message " << id << " is stored with its filter or offered by the "
          << "server to the channels the check asks\n";
      return kExitRefused;
    }
    // The records come from the offer's own channel parameter, since nothing stored supplies one.
    out << engine::ExplainMessage(*offer, "offered by the server, not stored",
                                  engine::ChannelRecords(doc, offer->Param("mfgr")), context);
    return kExitOk;
  } catch (const server::CancelledError&) {
    err << "vumoctl: the explanation was cancelled\n";
    return kExitCancelled;
  } catch (const server::ProxyError& e) {
    err << "vumoctl: " << e.what() << " (code " << e.Code() << ")\n";
    return kExitServerError;
  }
}

}  // namespace vumoctl
