// Control text in the syntax of access method services (IDCAMS, ADRDSSU):
// its records, the commands they hold and the continuation marks between them.
//
//   for (const Command& c : commands_of(text, encoding_of(text), is_idcams_command)) {
//     const std::string operands = without_continuations(text.substr(c.operands, c.end - c.operands), encoding);
//   }
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/base/text.hpp"
#include "program_profiles/patterns.hpp"

namespace corvane::profiles {

/// One command of a control text in the syntax of access method services
/// (IDCAMS, ADRDSSU): its word, and where it and its operands lie.
struct Command {
  std::string_view word;      ///< the command word as written
  std::size_t start = 0;      ///< byte offset of the word
  std::size_t operands = 0;   ///< byte offset just after the word
  std::size_t end = 0;        ///< byte offset where the next command starts, or the text's size
};

/// The commands of `text`: a record begins one when its first word (a run of
/// letters, digits and "_" after white space) is one `is_command` accepts for
/// its upper-cased form, and the record is not the continuation of the one
/// before. A record whose last non-blank character is "-" or "+" continues on
/// the next record, except after THEN, ELSE or DO, where the next record holds
/// a command. A command's operands run to the start of the next command.
template <class IsCommand>
std::vector<Command> commands_of(std::string_view text, Encoding encoding, IsCommand&& is_command);

/// The text of `segment` with the continuation mark that ends a record turned
/// into a blank: the operands as the program reads them, at the same offsets.
std::string without_continuations(std::string_view segment, Encoding encoding);

/// The records of `text` that are not continuations of the record before them,
/// as pairs of the byte offset of their first non-blank character and the
/// offset of their end (the "\n" or the text's size); blank records drop out.
std::vector<std::pair<std::size_t, std::size_t>> statement_records(std::string_view text, Encoding encoding);

template <class IsCommand>
std::vector<Command> commands_of(std::string_view text, Encoding encoding, IsCommand&& is_command) {
  std::vector<Command> commands;
  for (const auto& [first, record_end] : statement_records(text, encoding)) {
    std::size_t word_end = first;
    while (word_end < record_end && is_word_byte(text[word_end])) ++word_end;
    const std::string_view word = text.substr(first, word_end - first);
    if (word.empty() || !is_command(text::upper_ascii(word))) continue;
    if (!commands.empty()) commands.back().end = first;
    commands.push_back({word, first, word_end, text.size()});
  }
  return commands;
}
}  // namespace corvane::profiles
