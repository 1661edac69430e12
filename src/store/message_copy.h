#pragma once
// The copy of the message tables that the message store keeps beside the connection (see
// Database::KeepMessages), so that loading the stored messages once more (after every check,
// and for every channel a check asks for) does not read every message and parameter row again.
//
// It holds every stored message, deleted ones included, as LoadMessage reads it, with what fixes
// the store's order of them: messages load by added date, then order number, and rows with equal
// keys in the order they lie in the table (SQLite sorts the rows of a table scan stably), which is
// the order of their row ids. It stands for the tables while nothing but the message store's own
// writes changed them: Database::WriteCount of both tables and the data version are what they
// were when the copy was read or last followed the store's writes. A message new to the copy is
// taken as written when its rows are certain to hold just that (see Wrote); any other message the
// store wrote is read again before it is used, and until then the copy knows only its channel and
// order number, which the write set. A message whose id reads as a number shares its parameter rows with every
// id of the same number (MessageParam.msgid is of INTEGER affinity), so writing one drops the
// copy instead, as does a write that failed part-way.
//
// A store the copy cannot mirror faithfully (order keys that are not whole numbers, text with NUL
// characters in ids or channel codes) leaves it unfaithful: the store then reads the tables.
// The copy takes about as much memory as the document's list of messages. User-interface thread
// only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/database.h"
#include "store/message.h"
#include "store/message_reader.h"

namespace store {

class Statement;

// What writing a message put in its Message row beyond the message's own fields.
struct WrittenRow {
  int64_t rowid = 0;  // the row's id, which orders rows with equal keys
  int64_t added = 0;  // the "added" column as stored
};

class MessageCopy {
 public:
  // Reads both tables whole; they must exist.
  static std::unique_ptr<MessageCopy> Read(Database& db);

  // Whether the copy can stand in for the tables at all.
  bool Faithful() const { return faithful_; }
  // Whether it still stands for them now. False when anything but the store's own writes changed
  // the tables: it is to be read anew.
  bool Current(Database& db);
  // Reads again the messages written since they were last read: those of one channel (`mfgr`),
  // or all. False when reading failed, or when so many were written that reading the tables
  // whole is quicker: the copy is to be read anew.
  bool Refresh(Database& db, const std::string* mfgr);

  // Before the message store writes: whether the copy still follows the tables.
  bool Following(Database& db) const { return writes_ == Writes(db); }
  // After the message store wrote the message, every statement successfully, on a copy that was
  // following: false when the copy has to go. A message new to the copy is taken as written
  // when its rows are known to hold exactly what it wrote (its parameters moved out of it when
  // `take`); any other is read again before it is used.
  bool Wrote(Database& db, Message& message, const WrittenRow& row, bool take);

  // Makes the list what LoadMessages makes it for the selection, loaded at `now`, once the
  // selection's messages are refreshed. The list's earlier messages and index entries are
  // written over rather than freed, so that a list loaded again and again (the document's, after
  // every check) keeps its memory.
  void Load(MessageList& list, const MessageSelection& selection, int64_t now) const;
  // What LoadMessagesToMerge puts in the list (see there), once the channel is refreshed.
  void LoadToMerge(MessageList& list, const std::string& mfgr, const std::vector<std::string>& ids,
                   int64_t now) const;
  // What Database::NextId("msgorder", "Message") answers; none when SQLite's sum would not be a
  // whole number (past the largest one it makes a real number).
  std::optional<std::string> NextOrder() const;

 private:
  struct Entry {
    int64_t rowid = 0;
    int64_t added = 0;     // the row's added and msgorder as stored, for the order
    int64_t msgorder = 0;
    int64_t end = 0;       // the "endtime" parameter read as a number; 0 when there is none
    bool notDeleted = false;  // the row passes "deleted = 0"
    bool addedParam = false;  // a parameter row named "added" stands in for the row's date
    bool live = false;        // false once its row went
    bool stale = false;       // written since read: only `mfgr` and `msgorder` are known
    std::string mfgr;         // the row's channel code
    std::string addedText;    // the date text made when the row was read
    Message message;          // as LoadMessage read it
  };

  static uint64_t Writes(const Database& db);
  // Reads the message's row again; false when the read failed.
  bool Reread(Database& db, size_t index);
  // Makes the entry what reading the message's rows just written gives, when that is certain:
  // no NUL characters that binding would cut, and no parameter rows but the written ones.
  bool Adopt(Database& db, Entry& entry, Message& message, const WrittenRow& row, bool take);
  // Fills the entry from the current row of `row` (the columns of kRows); false when the copy
  // cannot mirror it.
  bool FromRow(Entry& entry, const Statement& row,
               std::unordered_map<int64_t, std::string>& dates) const;
  void Place(size_t index);  // puts the entry into `order_`
  bool Before(size_t a, size_t b) const;
  bool Selected(const Entry& entry, const MessageSelection& selection) const;
  // The entry's message as LoadMessage reads it now: its date text is made again when the time
  // zone changed since the row was read.
  Message Copy(const Entry& entry, std::unordered_map<int64_t, std::string>& dates) const;
  void AssignDate(const Entry& entry, Message& message,
                  std::unordered_map<int64_t, std::string>& dates) const;

  bool faithful_ = true;
  // Every parameter row belonged to a message when the tables were read. The store's own writes
  // keep it so: they write a message's parameter rows with its row, and delete them first.
  bool noStrayParams_ = false;
  uint64_t writes_ = 0;
  int64_t dataVersion_ = 0;
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t, IdHash, std::equal_to<>> byId_;
  std::vector<size_t> order_;   // the live entries in the store's order (stale ones where they were)
  std::vector<size_t> byName_;  // every entry by its id, in the order of an index of ids
  std::vector<size_t> stale_;   // entries (or new ids' entries) written since they were read
  std::unordered_map<int64_t, std::string> writtenDates_;  // date texts of adopted messages
};

// Whether SQLite could read the text as a number (it could not when it holds anything but digits,
// signs, points, exponent letters and white space, or no digit at all).
bool MayReadAsNumber(const std::string& text);

}  // namespace store
