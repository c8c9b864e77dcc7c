// Control text in the syntax of access method services (IDCAMS, ADRDSSU):
// its records, the commands they hold and the continuation marks between them.
//
//   for (const Command& c : commands_of(text, is_idcams_command)) {
//     const std::string operands = without_continuations(text.substr(c.operands, c.end - c.operands));
//   }
#pragma once

#include <cstddef>
#include <optional>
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

/// Where the commands of `text` may begin: the first word of each record that
/// is not the continuation of the one before, and, in IDCAMS's modal
/// statements, the word after THEN of an IF statement and after a leading
/// ELSE (past a DO), when the statement goes on after it. A record whose last
/// non-blank character is "-" or "+" continues on the next record, except
/// after THEN, ELSE or DO, where the next record holds a command.
std::vector<std::size_t> command_starts(std::string_view text);

/// The commands of `text`: a command begins at a command_starts offset whose
/// word (a run of letters, digits and "_") is one `is_command` accepts for its
/// upper-cased form. A command's operands run to the start of the next command.
template <class IsCommand>
std::vector<Command> commands_of(std::string_view text, IsCommand&& is_command);

/// The text of `segment` with the continuation mark that ends a record turned
/// into a blank: the operands as the program reads them, at the same offsets.
std::string without_continuations(std::string_view segment);

/// Reads a command's operands (continuation marks already blanked): keywords,
/// each with its parenthesised value, nested to any depth.
class OperandScan {
 public:
  explicit OperandScan(std::string_view text) : text_(text) {}

  /// The next keyword (a run of letters, digits and "_"), or nothing at the
  /// end of the operands; a value that follows no keyword, and a closing
  /// parenthesis of no value, are passed over.
  std::optional<std::string_view> keyword();

  /// The parenthesised value after a keyword, without its parentheses, or
  /// nothing when none follows or it is not closed.
  std::optional<std::string_view> value();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

template <class IsCommand>
std::vector<Command> commands_of(std::string_view text, IsCommand&& is_command) {
  std::vector<Command> commands;
  for (const std::size_t first : command_starts(text)) {
    std::size_t word_end = first;
    while (word_end < text.size() && is_word_byte(text[word_end])) ++word_end;
    const std::string_view word = text.substr(first, word_end - first);
    if (word.empty() || !is_command(text::upper_ascii(word))) continue;
    if (!commands.empty()) commands.back().end = first;
    commands.push_back({word, first, word_end, text.size()});
  }
  return commands;
}

}  // namespace corvane::profiles
