#pragma once
// Where the program keeps its files. The user's application-data folder is $XDG_DATA_HOME
// (default ~/.local/share); the program folder is the folder of the running executable.
// Safe from any thread.
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The user's home folder: $HOME, else the password database; "" when neither knows.
std::string HomeDirectory();

// The user's login name from the password database; "" when it has none.
std::string UserName();

// The names of the entries of `folder` ("." and ".." left out); nothing when it cannot be read.
std::optional<std::vector<std::string>> ListFolder(const std::string& folder);

// An XDG base folder: the variable when it holds an absolute path, else home + `fallback`
// ("" when there is no home). Relative values are ignored, as the XDG rules require.
std::string XdgDirectory(const char* variable, const char* fallback);

// "<XDG data home>/Quorvane Technologies/VUMO Client", created (with its parents) when missing.
// "" when the folder cannot be determined or created.
std::string AppDataDirectory();

// Creates `path` and its missing parents with mode 0700 for new folders; true when it exists
// as a folder afterwards.
bool CreateDirectories(const std::string& path);

// Folder of the running executable (from /proc/self/exe), without a trailing '/'.
std::string ProgramDirectory();

// Full path of the running executable.
std::string ProgramPath();

// The per-user runtime folder for locks and sockets: $XDG_RUNTIME_DIR, else /tmp/vumo-<uid>
// (created with mode 0700; refused when it belongs to someone else or others may write it).
// "" when neither is usable.
std::string RuntimeDirectory();

// The temporary folder: $TMPDIR when it names an existing folder by an absolute path, else /tmp.
std::string TemporaryDirectory();

}  // namespace platform
