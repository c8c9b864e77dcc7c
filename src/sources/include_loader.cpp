// INCLUDE member loaders and the splicing of members into JCL text.
#include "corvane/sources/include_loader.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <system_error>

#include <fmt/format.h>

#include "base/logging.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "sources/contained_file.hpp"
#include "sources/library_call.hpp"
#include "sources/library_paths.hpp"

namespace corvane {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto log = get_logger("corvane.include_loader");
  return log;
}

// A member name names a member of a library, never a path: one holding "/"
// or ".." would reach a member of a library the job never named.
bool is_plain_member_name(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// A member file found but not read: logged, and told to the job of the call
// the lookup belongs to.
void report_unread_member(std::string_view member, const std::filesystem::path& file, std::string_view why) {
  logger()->warn("Failed to read INCLUDE member {} from {}: {}", text::repr(member), file.string(), why);
  if (detail::LibraryCall* call = detail::active_library_call()) {
    call->warn(fmt::format("INCLUDE member {} of {} not read: {}", file.string(), text::repr(member), why));
  }
}

// What one resolve_includes call may still splice, over all depths.
struct SpliceBudget {
  std::size_t splices_left;
  std::size_t bytes_left;
  bool exhausted = false;
};

struct Expansion {
  IncludeMemberLoader& loader;
  const LibraryList& libraries;
  int max_depth;
  const IncludeOptions& options;
  SpliceBudget budget;

  void stop(std::string_view member) {
    budget.exhausted = true;
    std::string warning =
        fmt::format("INCLUDE expansion stopped at member {}: more than {} members or {} bytes would be spliced; "
                    "the INCLUDE statements from there on stay as written",
                    text::repr(member), options.max_splices, options.max_spliced_bytes);
    logger()->warn("{}", warning);
    if (options.warnings) options.warnings->push_back(std::move(warning));
  }

  // Members being expanded, outermost first: the path to the current text.
  std::vector<std::string> chain{};
  bool depth_noted = false;
  // What each member name gave, misses included: the loader and the
  // libraries stay the same for the whole call, so no name is looked up twice.
  std::unordered_map<std::string, IncludeMemberLoader::Found> known{};
  std::unordered_set<std::string> refused{};

  void refuse(const std::string& member) {
    if (!refused.insert(member).second) return;
    std::string warning = fmt::format(
        "INCLUDE member {} refused: a member name holds neither '/' nor '..'; the INCLUDE statement stays as written",
        text::repr(member));
    logger()->warn("{}", warning);
    if (options.warnings) options.warnings->push_back(std::move(warning));
  }

  // A member's text is read as a file is, whichever loader gave it: one held
  // in memory that is not UTF-8 is decoded here, once.
  const IncludeMemberLoader::Found& look_up(const std::string& member) {
    if (const auto it = known.find(member); it != known.end()) return it->second;
    IncludeMemberLoader::Found found = loader.load_member_within(member, libraries, budget.bytes_left);
    if (found.text) found.text = _decode_file_bytes(std::move(*found.text));
    return known.emplace(member, std::move(found)).first->second;
  }

  // One warning per call when text at the depth limit still holds an INCLUDE
  // statement: a member that includes itself ends here, and so does a chain
  // longer than the limit; either way the statement stays as written.
  void note_depth_limit(std::string_view content) {
    for (const std::string_view line : text::splitlines(content)) {
      const std::optional<std::string> member = _extract_include_member(line);
      if (!member) continue;
      depth_noted = true;
      std::string path;
      for (const std::string& name : chain) path += name + " -> ";
      std::string warning = fmt::format(
          "INCLUDE member {} not expanded: members nested deeper than {} levels ({}{}); the INCLUDE statements at "
          "that depth stay as written",
          text::repr(*member), max_depth, path, *member);
      logger()->warn("{}", warning);
      if (options.warnings) options.warnings->push_back(std::move(warning));
      return;
    }
  }

  // The text being built, and the number of its lines begun so far (the
  // record reader's count: lines end at line feeds).
  std::string out{};
  int out_line = 1;

  void emit(std::string_view piece) {
    out += piece;
    out_line += static_cast<int>(std::count(piece.begin(), piece.end(), '\n'));
  }

  // From the line being begun on, lines come from line `source_line` of
  // `member` ("" for the caller's text).
  void mark(int source_line, const std::string& member) {
    if (!options.source_lines) return;
    std::vector<SourceLines>& runs = *options.source_lines;
    if (!runs.empty() && runs.back().first_line == out_line) runs.pop_back();  // nothing of it was read
    runs.push_back(SourceLines{out_line, source_line, member});
  }

  // Appends `content` (the text of `member`, "" for the caller's) expanded.
  void expand(std::string_view content, int depth, const std::string& member) {
    if (depth >= max_depth) {
      if (depth > 0 && !depth_noted) note_depth_limit(content);
      emit(content);
      return;
    }
    int line_number = 1;  // of the line of `content` met next
    for (const std::string_view line : text::splitlines(content, /*keepends=*/true)) {
      const int line_feeds = static_cast<int>(std::count(line.begin(), line.end(), '\n'));
      line_number += line_feeds;
      std::string_view statement = line;
      while (!statement.empty() && (statement.back() == '\r' || statement.back() == '\n')) statement.remove_suffix(1);
      const std::optional<std::string> name = budget.exhausted ? std::nullopt : _extract_include_member(statement);
      if (!name) {
        emit(line);
        continue;
      }
      if (!is_plain_member_name(*name)) {
        refuse(*name);
        emit(line);
        continue;
      }
      if (budget.splices_left == 0) {
        stop(*name);
        emit(line);
        continue;
      }
      const IncludeMemberLoader::Found& found = look_up(*name);
      const std::optional<std::string>& member_text = found.text;
      if (found.too_large || (member_text && member_text->size() > budget.bytes_left)) {
        stop(*name);
        emit(line);
        continue;
      }
      if (!member_text) {
        logger()->debug("INCLUDE member {} not found; leaving statement intact", text::repr(*name));
        emit(line);
        continue;
      }
      --budget.splices_left;
      budget.bytes_left -= member_text->size();
      if (options.collected) options.collected->push_back(*name);
      logger()->debug("resolved INCLUDE member {} (depth {})", text::repr(*name), depth);
      chain.push_back(*name);
      const std::size_t start = out.size();
      mark(1, *name);
      expand(*member_text, depth + 1, *name);
      chain.pop_back();
      if (out.size() == start || out.back() != '\n') emit("\n");
      mark(line_number, member);
    }
  }
};

}  // namespace

IncludeMemberLoader::Found IncludeMemberLoader::load_member_within(std::string_view member_name,
                                                                  const LibraryList& libraries,
                                                                  std::size_t max_bytes) {
  Found found{.text = load_member(member_name, libraries)};
  if (found.text && found.text->size() > max_bytes) found = Found{.too_large = true};
  return found;
}

// --- DictMemberLoader ---

void DictMemberLoader::add(std::string_view name, std::string_view content) {
  members_[text::upper_ascii(name)] = std::string(content);
}

std::optional<std::string> DictMemberLoader::load_member(std::string_view member_name,
                                                         const LibraryList& /*libraries*/) {
  const auto it = members_.find(text::upper_ascii(member_name));
  if (it == members_.end()) return std::nullopt;
  return it->second;
}

// --- JCLLIBMemberLoader ---

JCLLIBMemberLoader::JCLLIBMemberLoader(std::optional<std::filesystem::path> base_path,
                                       std::vector<std::string> system_libraries)
    : base_(detail::library_base(base_path)) {
  std::copy_if(system_libraries.begin(), system_libraries.end(), std::back_inserter(system_libraries_),
               detail::is_usable_name);
}

std::vector<std::filesystem::path> JCLLIBMemberLoader::_candidate_paths(std::string_view member_name,
                                                                        const LibraryList& libraries) const {
  const std::string name = text::upper_ascii(member_name);
  const std::string file_names[] = {name + ".jcl", name + ".JCL", name};
  std::vector<std::filesystem::path> out;
  const auto add_directory = [&](const std::filesystem::path& dir) {
    for (const std::string& file_name : file_names) out.push_back(dir / file_name);
  };
  for (const std::string& library : detail::search_order(libraries, system_libraries_)) {
    std::string nested = library;
    std::replace(nested.begin(), nested.end(), '.', '/');
    add_directory(base_ / nested);
    add_directory(base_ / library);
  }
  add_directory(base_);
  return out;
}

std::optional<std::string> JCLLIBMemberLoader::load_member(std::string_view member_name,
                                                           const LibraryList& libraries) {
  Found found = load_member_within(member_name, libraries, MAX_MEMBER_BYTES);
  if (found.too_large) {
    logger()->warn("INCLUDE member {} not read: it is longer than {} bytes", text::repr(member_name),
                   MAX_MEMBER_BYTES);
  }
  return std::move(found.text);
}

IncludeMemberLoader::Found JCLLIBMemberLoader::load_member_within(std::string_view member_name,
                                                                 const LibraryList& libraries,
                                                                 std::size_t max_bytes) {
  if (!detail::is_usable_name(member_name) || !is_plain_member_name(member_name)) return {};
  if (libraries && !std::all_of(libraries->begin(), libraries->end(), detail::is_usable_name)) {
    LibraryList usable = std::vector<std::string>{};
    std::copy_if(libraries->begin(), libraries->end(), std::back_inserter(*usable), detail::is_usable_name);
    return load_member_within(member_name, usable, max_bytes);
  }
  const auto resolved_base = detail::resolved_directory(base_);
  if (!resolved_base) return {};
  detail::LibraryCall* call = detail::active_library_call();
  if (call && call->lookups_spent()) return {};
  const std::string name = text::upper_ascii(member_name);
  const std::string file_names[] = {name + ".jcl", name + ".JCL", name};

  // One lookup of the call's allowance per library (in either spelling of its
  // directory), and one for the base directory: nothing when it is spent.
  enum class Outcome { searched, found, spent };
  Found found;
  const auto search = [&](std::initializer_list<std::filesystem::path> directories) {
    if (call && !call->charge_lookup(name)) return Outcome::spent;
    for (const std::filesystem::path& dir : directories) {
      if (!detail::is_library_directory(dir)) continue;
      for (const std::string& file_name : file_names) {
        const std::filesystem::path candidate = dir / file_name;
        detail::LibraryFile file = detail::read_contained_file(candidate, *resolved_base, max_bytes);
        switch (file.status) {
          case detail::ReadStatus::ok: found = Found{.text = std::move(file.text)}; return Outcome::found;
          case detail::ReadStatus::too_large: found = Found{.too_large = true}; return Outcome::found;
          // Told to the job; a later candidate may still serve.
          case detail::ReadStatus::unreadable: report_unread_member(name, candidate, file.reason); break;
          case detail::ReadStatus::absent: break;
        }
      }
    }
    return Outcome::searched;
  };
  for (const std::string& library : detail::search_order(libraries, system_libraries_)) {
    std::string nested = library;
    std::replace(nested.begin(), nested.end(), '.', '/');
    const Outcome outcome =
        nested == library ? search({base_ / library}) : search({base_ / nested, base_ / library});
    if (outcome != Outcome::searched) return found;
  }
  search({base_});
  return found;
}

// --- splicing ---

std::string resolve_includes(std::string_view content, IncludeMemberLoader& loader, const LibraryList& libraries,
                             const IncludeOptions& options) {
  // Called on its own, the splicing is a call of its own: its lookups draw on
  // an allowance, and what its loader tells the job comes back as warnings.
  detail::LibraryCall own{.splices_left = options.max_splices,
                          .bytes_left = options.max_spliced_bytes,
                          .max_procedure_bytes = DEFAULT_MAX_PROCEDURE_BYTES};
  const detail::LibraryCallScope scope(own);
  Expansion expansion{loader, libraries, std::clamp(options.max_depth, 0, MAX_INCLUDE_DEPTH), options,
                      SpliceBudget{options.max_splices, options.max_spliced_bytes}};
  if (options.source_lines) options.source_lines->clear();
  expansion.out.reserve(content.size());
  expansion.mark(1, std::string());
  expansion.expand(content, 0, std::string());
  std::string out = std::move(expansion.out);
  if (scope.outermost() && options.warnings) {
    for (std::string& warning : own.warnings) options.warnings->push_back(std::move(warning));
  }
  if (options.spliced_members) *options.spliced_members = options.max_splices - expansion.budget.splices_left;
  if (options.spliced_bytes) *options.spliced_bytes = options.max_spliced_bytes - expansion.budget.bytes_left;
  return out;
}

std::optional<std::string> _extract_include_member(std::string_view line) {
  if (!line.starts_with("//") || line.starts_with("//*")) return std::nullopt;
  const auto [first, remainder] = text::split_once_ws(line.substr(2));
  if (first.empty()) return std::nullopt;
  std::string_view operands;
  if (text::iequals(first, "INCLUDE")) {
    operands = remainder;
  } else {
    if (remainder.empty()) return std::nullopt;
    const auto [second, rest] = text::split_once_ws(remainder);
    if (!text::iequals(second, "INCLUDE")) return std::nullopt;
    operands = rest;
  }
  // Upper-casing touches a-z only, so offsets agree in both spellings.
  const std::size_t at = text::upper_ascii(operands).find("MEMBER=");
  if (at == std::string::npos) return std::nullopt;
  std::string_view name = text::strip(operands.substr(at + 7));
  if (name.starts_with('(')) name.remove_prefix(1);
  name = name.substr(0, std::min(name.size(), name.find_first_of(" \t),")));
  if (name.empty()) return std::nullopt;
  return text::upper_ascii(name);
}

}  // namespace corvane
