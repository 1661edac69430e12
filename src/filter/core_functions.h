#pragma once
// The eight core functions of the filter language.

namespace filter {

class Parser;

// Registers "and", "or", "not", "eq", "match", "concat", "subseq" and "in-list".
void RegisterCoreFunctions(Parser& parser);

}  // namespace filter
