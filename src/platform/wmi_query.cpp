/*
 * Answers a query in a WQL subset against one machine object. Parse turns the text into selected
 * properties, a class name and equality conditions; FirstMachineObject supplies the class's first
 * object under root_; Query checks every named property against that object before it returns the
 * requested one. A failure at any step gives an empty string, so callers cannot tell a failed
 * query from a missing value.
 */
#include "platform/wmi_query.h"

#include <cctype>
#include <optional>
#include <vector>

#include "platform/machine_classes.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr size_t kMaxQueryLength = 4096;

struct Condition {
  std::string property;
  std::string value;
};

struct ParsedQuery {
  std::vector<std::string> selected;  // empty for "*"
  std::string className;
  std::vector<Condition> conditions;
};

// Splits the query into words, quoted strings (kept with their opening quote as a marker) and
// the punctuation "*", "," and "=".
std::optional<std::vector<std::string>> Tokenize(std::string_view text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '*' || c == ',' || c == '=') {
      tokens.emplace_back(1, c);
      ++i;
    } else if (c == '\'' || c == '"') {
      // The closing quote must match the opening one, and there is no escaping; both quote kinds
      // get a single-quote marker, so "x" and 'x' give the same token.
      size_t end = text.find(c, i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      // The marker also keeps an empty quoted value from being an empty token: '' becomes "'" and
      // later the empty value.
      tokens.push_back(std::string(1, '\'') + std::string(text.substr(i + 1, end - i - 1)));
      i = end + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i;
      // After the first character, '.' and '-' are also taken, so bare values such as 10.0 or 22H2
      // stay one token.
      while (i < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' ||
              text[i] == '.' || text[i] == '-'))
        ++i;
      tokens.emplace_back(text.substr(start, i - start));
    } else {
      return std::nullopt;
    }
  }
  return tokens;
}

// Names start with a letter or '_', which keeps quoted tokens, numbers and punctuation out of
// property and class positions.
bool IsName(const std::string& token) {
  return !token.empty() && (std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_');
}

std::optional<ParsedQuery> Parse(std::string_view text) {
  if (text.size() > kMaxQueryLength) return std::nullopt;
  auto tokens = Tokenize(text);
  if (!tokens) return std::nullopt;
  const std::vector<std::string>& t = *tokens;
  size_t i = 0;
  // Past the end at() returns an empty token, so reading ahead never leaves the vector and a
  // truncated query fails its next check.
  auto at = [&](size_t k) -> const std::string& {
    static const std::string none;
    return k < t.size() ? t[k] : none;
  };
  if (!EqualsNoCase(at(i++), "SELECT")) return std::nullopt;
  ParsedQuery query;
  if (at(i) == "*") {
    ++i;
  } else {
    // The loop goes on only while a comma follows, and ++i is then non-zero, so it just steps over
    // the comma: "SELECT a, b FROM c" selects {a, b}.
    do {
      if (!IsName(at(i))) return std::nullopt;
      query.selected.push_back(at(i++));
    } while (at(i) == "," && ++i);
  }
  if (!EqualsNoCase(at(i++), "FROM") || !IsName(at(i))) return std::nullopt;
  query.className = at(i++);
  // Nothing after the class name means there are no conditions.
  if (i == t.size()) return query;
  if (!EqualsNoCase(at(i++), "WHERE")) return std::nullopt;
  do {
    const std::string& name = at(i);
    // The value is read two tokens ahead; for "WHERE x =" it is the empty past-the-end token, and
    // the query fails.
    const std::string& value = at(i + 2);
    if (!IsName(name) || at(i + 1) != "=" || value.empty()) return std::nullopt;
    // A quoted value carries its quote marker; a bare word or number is taken as written.
    query.conditions.push_back({name, value[0] == '\'' ? value.substr(1) : value});
    i += 3;
  } while (i < t.size() && EqualsNoCase(at(i), "AND") && ++i);
  // Trailing tokens, as in "WHERE a = 1 b", make the whole query fail.
  if (i != t.size()) return std::nullopt;
  return query;
}

const std::optional<std::string>* FindProperty(const MachineObject& object,
                                               std::string_view name) {
  // The first key that matches while ignoring case wins; a property that is present but null gives
  // a pointer to an empty optional.
  for (const auto& [key, value] : object)
    if (EqualsNoCase(key, name)) return &value;
  return nullptr;
}

bool Selects(const ParsedQuery& query, std::string_view property) {
  if (query.selected.empty()) return true;
  for (const std::string& name : query.selected)
    if (EqualsNoCase(name, property)) return true;
  return false;
}

}  // namespace

WMIQuery::WMIQuery(std::string root) : root_(std::move(root)) {
  // root_ always ends in '/', and an empty root becomes "/".
  if (root_.empty() || root_.back() != '/') root_ += '/';
}

std::string WMIQuery::Query(std::string_view text, std::string_view property) const {
  auto query = Parse(text);
  if (!query) return {};
  auto object = FirstMachineObject(root_, query->className);
  if (!object) return {};
  // Naming an unknown property anywhere makes the whole query invalid, as in WQL.
  for (const std::string& name : query->selected)
    if (!FindProperty(*object, name)) return {};
  // Each condition needs a non-null value equal to it ignoring case; a null property fails the
  // condition.
  for (const Condition& condition : query->conditions) {
    const auto* value = FindProperty(*object, condition.property);
    if (!value || !*value || !EqualsNoCase(**value, condition.value)) return {};
  }
  const auto* value = FindProperty(*object, property);
  // The requested property must exist, be non-null and be selected, either by name or by "*".
  if (!value || !*value || !Selects(*query, property)) return {};
  return **value;
}

}  // namespace platform
