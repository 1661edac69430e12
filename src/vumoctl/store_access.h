#pragma once
// Opening the client's message store from vumoctl: the same file and the same exclusive lock as
// the client, with a plain message when another process holds it or it cannot be opened.
#include <iosfwd>

namespace store {
class Database;
}

namespace vumoctl {

inline constexpr int kExitRefused = 1;
inline constexpr int kExitServerError = 3;
inline constexpr int kExitStoreUnavailable = 4;
inline constexpr int kExitCancelled = 130;  // 128 + SIGINT, as shells report an interrupted command

// The process-wide database, opened and locked, with the settings loaded; nullptr (and a message
// on `err`) when it cannot be opened.
store::Database* OpenStore(std::ostream& err);

}  // namespace vumoctl
