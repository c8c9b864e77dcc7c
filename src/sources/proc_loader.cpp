// Procedure loaders: inline, composite chain, in-memory dictionary, JCLLIB directories.
#include "corvane/sources/proc_loader.hpp"

#include <algorithm>
#include <functional>
#include <array>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include <fmt/format.h>

#include "base/logging.hpp"
#include "corvane/base/errors.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/utils.hpp"
#include "corvane/reading/jcl_file_type.hpp"
#include "corvane/reading/records.hpp"
#include "corvane/sources/builtin_procs.hpp"
#include "sources/contained_file.hpp"
#include "sources/library_call.hpp"
#include "sources/library_paths.hpp"
#include "sources/order_ids.hpp"
#include "sources/text_job.hpp"

namespace corvane {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
  static const auto log = get_logger("corvane.proc_loader");
  return log;
}

std::string render_libraries(const LibraryList& libraries) {
  return libraries ? text::repr(*libraries) : std::string("None");
}

// The class name a log record shows for a loader: "JCLLIBProcedureLoader",
// or a caller's own class, without its namespaces.
std::string class_name(const ProcedureLoader& loader) {
  std::string name = typeid(loader).name();
#if __has_include(<cxxabi.h>)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                   std::free);
  if (status == 0 && demangled) name = demangled.get();
#endif
  if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

// Procedure texts are read as job texts, whose passes may load further
// procedure texts through new loaders. The texts being built on this
// thread, outermost first, bound that re-entry: a text that is already being
// built (a member that calls itself, or two that call each other) or one
// nested past MAX_PROCEDURE_LOAD_DEPTH is refused with a warning.
class LoadGuard {
 public:
  LoadGuard(std::string key, std::string_view proc_name, std::string_view shown_source) {
    auto& active = active_loads();
    const auto repeat = std::find_if(active.begin(), active.end(), [&](const Active& a) { return a.key == key; });
    if (repeat != active.end()) {
      std::string chain;
      for (auto it = repeat; it != active.end(); ++it) chain += it->name + " -> ";
      chain += text::upper_ascii(proc_name);
      logger()->warn("Procedure {} from {} is already being loaded ({}); not loaded again", text::repr(proc_name),
                        shown_source, chain);
      return;
    }
    if (active.size() >= static_cast<std::size_t>(MAX_PROCEDURE_LOAD_DEPTH)) {
      logger()->warn("Procedure {} from {} not loaded: procedure texts nested more than {} deep",
                        text::repr(proc_name), shown_source, MAX_PROCEDURE_LOAD_DEPTH);
      return;
    }
    active.push_back(Active{std::move(key), text::upper_ascii(proc_name)});
    entered_ = true;
  }
  ~LoadGuard() {
    if (entered_) active_loads().pop_back();
  }
  LoadGuard(const LoadGuard&) = delete;
  LoadGuard& operator=(const LoadGuard&) = delete;

  bool entered() const noexcept { return entered_; }

 private:
  struct Active {
    std::string key;
    std::string name;
  };
  static std::vector<Active>& active_loads() {
    thread_local std::vector<Active> active;
    return active;
  }
  bool entered_ = false;
};

// Where a procedure text comes from, and so what names it.
struct TextSource {
  // The text's own JCLLIB ORDER and INCLUDE statements read the libraries under
  // `base` (nothing: the default base), so that a member from one base never
  // leads to files of another, and then `system_libraries`.
  std::optional<std::filesystem::path> base;
  std::vector<std::string> system_libraries;
  // A library member is the procedure its member name names: z/OS looks a
  // procedure up by member, and the name on the member's PROC statement is
  // only a label. Other texts are searched for a definition of the name.
  bool named_by_member = false;
  // The JCLLIB order of the job the text is read for, where its INCLUDE
  // members are searched first.
  LibraryList include_order = std::nullopt;
};

// The procedure `proc_name` of a procedure text: the definition of that name,
// for a library member its (first) definition whatever it is called, or, for
// text of bare EXEC and DD statements, a procedure of those steps; null for a
// whole job or text that defines only other procedures. Errors of the
// file-type test and of the parse reach the caller.
std::shared_ptr<Procedure> build_procedure_from_content(std::string_view content, std::string_view proc_name,
                                                        const TextSource& source) {
  const FileType verdict = detect_file_type_from_content(content);
  if (verdict == FileType::JCL) return nullptr;
  std::string text;
  if (verdict == FileType::PROC) text = "//DUMMYJOB JOB\n";
  text += content;
  // Behind the prefix, the member's statements keep the lines of its file.
  const std::shared_ptr<Job> job = detail::read_text_job(
      input_text(text),
      {.strict_mode = false,
       .proc_base_path = source.base,
       .system_libraries = source.system_libraries,
       .include_order = source.include_order,
       .first_line = verdict == FileType::PROC ? 0 : 1});
  for (const auto& proc : job->procedures) {
    if (proc && text::iequals(proc->name, proc_name)) {
      proc->is_external = true;
      return proc;
    }
  }
  if (source.named_by_member) {
    // Only a definition the text holds: the procedures its own calls loaded
    // are other members.
    for (const auto& proc : job->procedures) {
      if (!proc || proc->is_external) continue;
      proc->name = std::string(proc_name);
      proc->is_external = true;
      return proc;
    }
  }
  if (job->steps.empty()) return nullptr;
  auto proc = std::make_shared<Procedure>();
  proc->name = std::string(proc_name);
  proc->steps = std::move(job->steps);
  proc->line_number = 0;
  proc->is_external = true;
  return proc;
}

// Where a procedure text failed to parse, for a log record: the messages of
// the parse quote the text, and a library file's contents never reach a log.
std::string at_line(const JCLError& error) {
  return error.line_number() > 0 ? fmt::format(": line {}", error.line_number()) : std::string();
}

// A library member found but not read: logged, and told to the job of the
// call the lookup belongs to, which also learns that the procedure is there.
void report_unread_member(std::string_view proc_name, const std::filesystem::path& member, std::string_view why,
                          std::string_view kind) {
  std::string warning = fmt::format("Procedure member {} of {} not read: {}", member.string(), text::repr(proc_name), why);
  logger()->warn("Failed to load procedure {} from {}: {}: {}", text::repr(proc_name), member.string(), kind, why);
  if (detail::LibraryCall* call = detail::active_library_call()) {
    call->unreadable.insert_or_assign(text::upper_ascii(proc_name), fmt::format("member {}: {}", member.string(), why));
    call->warn(std::move(warning));
  }
}

}  // namespace

// --- InlineProcedureLoader ---

InlineProcedureLoader::InlineProcedureLoader(const std::vector<std::shared_ptr<Procedure>>& procedures) {
  for (const auto& proc : procedures) {
    if (proc) procedures_[text::upper_ascii(proc->name)] = proc;
  }
}

std::shared_ptr<Procedure> InlineProcedureLoader::load_procedure(std::string_view name, LibraryList /*libraries*/) {
  const auto it = procedures_.find(text::upper_ascii(name));
  return it == procedures_.end() ? nullptr : it->second;
}

// --- CompositeProcedureLoader ---

CompositeProcedureLoader::CompositeProcedureLoader(std::vector<std::shared_ptr<ProcedureLoader>> loaders_in)
    : loaders(std::move(loaders_in)) {}

template <typename Found, typename Ask>
Found CompositeProcedureLoader::lookup(std::string_view name, LibraryList& libraries,
                                       std::map<CacheKey, Found>& cache, const Ask& ask) {
  if (libraries && libraries->empty()) libraries.reset();
  std::optional<CacheKey> key;
  {
    const std::lock_guard lock(mutex_);
    if (const auto order = detail::order_id(orders_, libraries)) {
      key.emplace(text::upper_ascii(name), *order);
      if (const auto hit = cache_.find(*key); hit != cache_.end()) return hit->second;
      if constexpr (!std::is_same_v<Found, std::shared_ptr<Procedure>>) {
        if (const auto hit = cache.find(*key); hit != cache.end()) return hit->second;
      }
    }
  }

  // Index, not iterator: a loader may append to the chain while it is asked.
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    const std::shared_ptr<ProcedureLoader> loader = loaders[i];
    if (!loader) continue;
    if (Found proc = ask(*loader)) {
      if (logger()->should_log(spdlog::level::debug)) {
        logger()->debug("resolved procedure {} via {}", text::repr(name), class_name(*loader));
      }
      if (!key) return proc;
      // Another thread may have cached the name meanwhile: every lookup gets
      // the procedure cached first.
      const std::lock_guard lock(mutex_);
      return cache.emplace(std::move(*key), std::move(proc)).first->second;
    }
  }
  // Rendering the library list costs as much as the search itself: only
  // when the message is wanted.
  if (logger()->should_log(spdlog::level::debug)) {
    logger()->debug("procedure {} not found in any loader (libraries={})", text::repr(name),
                    render_libraries(libraries));
  }
  return nullptr;
}

std::shared_ptr<Procedure> CompositeProcedureLoader::load_procedure(std::string_view name, LibraryList libraries) {
  return lookup(name, libraries, cache_,
                [&](ProcedureLoader& loader) { return loader.load_procedure(name, libraries); });
}

std::shared_ptr<const Procedure> CompositeProcedureLoader::read_procedure(std::string_view name,
                                                                          LibraryList libraries) {
  return lookup(name, libraries, read_cache_,
                [&](ProcedureLoader& loader) { return loader.read_procedure(name, libraries); });
}

// --- DictProcedureLoader ---

// A text held in memory is read as a file is: one that is not UTF-8 is
// decoded here, once.
void DictProcedureLoader::add(std::string_view name, std::optional<std::string> content) {
  if (content) content = _decode_file_bytes(std::move(*content));
  content_[text::upper_ascii(name)] = std::move(content);
}

std::shared_ptr<Procedure> DictProcedureLoader::load_procedure(std::string_view name, LibraryList /*libraries*/) {
  if (name.empty()) return nullptr;
  std::string key = text::upper_ascii(name);
  {
    const std::lock_guard lock(mutex_);
    if (const auto built = parsed_.find(key); built != parsed_.end()) return built->second;
  }
  const auto entry = content_.find(key);
  if (entry == content_.end() || !entry->second) return nullptr;

  // Keyed by name and text, not by loader: a chain built anew by a nested
  // parse holds new loaders over the same texts.
  const LoadGuard guard(fmt::format("text {}:{}", key, std::hash<std::string>{}(*entry->second)), key,
                        "an in-memory dictionary");
  if (!guard.entered()) return nullptr;
  const auto warn = [&](std::string_view kind, std::string_view detail) {
    logger()->warn("Failed to parse in-memory procedure {}: {}{}", text::repr(key), kind, detail);
  };
  std::shared_ptr<Procedure> proc;
  try {
    // Held in memory, the text has no library of its own: its JCLLIB and
    // INCLUDE statements read under the base of the parse or explosion it
    // serves, never the current directory in place of that base.
    const detail::LibraryCall* call = detail::active_library_call();
    proc = build_procedure_from_content(
        *entry->second, key,
        TextSource{.base = call ? call->base : std::nullopt, .system_libraries = {}, .named_by_member = false});
  } catch (const JCLSyntaxError& e) {
    warn("JCLSyntaxError", at_line(e));
  } catch (const JCLValidationError& e) {
    warn("JCLValidationError", at_line(e));
  } catch (const std::invalid_argument&) {
    warn("invalid_argument", "");
  }
  if (!proc) return proc;
  const std::lock_guard lock(mutex_);
  return parsed_.emplace(std::move(key), std::move(proc)).first->second;
}

// --- JCLLIBProcedureLoader ---

JCLLIBProcedureLoader::JCLLIBProcedureLoader(std::optional<std::filesystem::path> base_path,
                                             std::vector<std::string> system_libraries,
                                             std::size_t max_member_bytes)
    : base_path_(detail::library_base(base_path)),
      system_libraries_(std::move(system_libraries)),
      max_member_bytes_(max_member_bytes) {}

std::shared_ptr<Procedure> JCLLIBProcedureLoader::load_procedure(std::string_view name, LibraryList libraries) {
  std::optional<std::pair<std::string, std::size_t>> key;
  {
    const std::lock_guard lock(mutex_);
    if (const auto order = detail::order_id(orders_, libraries)) {
      key.emplace(text::upper_ascii(name), *order);
      if (const auto hit = cache_.find(*key); hit != cache_.end()) return hit->second;
    }
  }

  std::shared_ptr<Procedure> found;
  detail::LibraryCall* call = detail::active_library_call();
  const std::size_t unread_before = call ? call->unreadable.size() : 0;
  // Every library of the order searched, within the allowance (a name that
  // must not reach the file system searches none).
  bool searched = !(call && call->lookups_spent());
  if (searched && detail::is_usable_name(name)) {
    for (const std::string& library : detail::search_order(libraries, system_libraries_)) {
      if (call && !call->charge_lookup(name)) {
        searched = false;
        break;
      }
      if ((found = _load_from_library(name, library, libraries))) break;
    }
  }
  // A member that could not be read is looked for again next time, so that
  // each job it fails is told; so is a name the allowance did not cover.
  const bool settled = found || (searched && (!call || call->unreadable.size() == unread_before));
  if (!key || !settled) return found;
  const std::lock_guard lock(mutex_);
  return cache_.emplace(std::move(*key), std::move(found)).first->second;
}

std::shared_ptr<Procedure> JCLLIBProcedureLoader::_load_from_library(std::string_view name,
                                                                     const std::string& library,
                                                                     const LibraryList& libraries) {
  if (!detail::is_usable_name(library)) return nullptr;
  const std::filesystem::path library_dir = base_path_ / library;
  if (!detail::is_library_directory(library_dir)) return nullptr;

  const std::string upper = text::upper_ascii(name);
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::string given(name);
  const std::array<std::string, 8> file_names = {upper + ".jcl", upper + ".JCL", given + ".jcl", given + ".JCL",
                                                 lower + ".jcl", lower + ".JCL", lower,          upper};
  // A member file must lie inside the base (so that a library name such as
  // /etc, or a symbolic link, cannot lead JCL text to any file of the machine)
  // and inside its library (so that a name such as ../X stays in its library).
  const auto resolved_base = detail::resolved_directory(base_path_);
  const auto resolved_library = detail::resolved_directory(library_dir);
  if (!resolved_base || !resolved_library) return nullptr;
  detail::LibraryCall* call = detail::active_library_call();
  const std::size_t member_cap = call ? std::min(max_member_bytes_, call->max_procedure_bytes) : max_member_bytes_;
  // What the call has left of its total may be less than one member's cap.
  const std::size_t cap = call ? std::min(member_cap, call->procedure_bytes_left) : member_cap;
  for (const std::string& file_name : file_names) {
    const std::filesystem::path candidate = library_dir / file_name;
    detail::LibraryFile file = detail::read_contained_file(candidate, *resolved_base, cap);
    if (file.status == detail::ReadStatus::absent || !detail::is_inside(file.resolved, *resolved_library)) continue;
    if (file.status == detail::ReadStatus::too_large) {
      report_unread_member(
          name, candidate,
          cap < member_cap
              ? fmt::format("more than the {} bytes left of the {} bytes allowed for the procedure members of one call",
                            cap, call->max_procedure_total_bytes)
              : fmt::format("longer than the {} bytes allowed for a procedure member", cap),
          "too large");
      return nullptr;
    }
    if (file.status == detail::ReadStatus::unreadable) {
      report_unread_member(name, candidate, file.reason, "filesystem_error");
      return nullptr;
    }
    if (call) call->procedure_bytes_left -= std::min(call->procedure_bytes_left, file.text.size());
    return _parse_procedure_file(file, candidate, name, libraries);
  }
  return nullptr;
}

std::shared_ptr<Procedure> JCLLIBProcedureLoader::_parse_procedure_file(const detail::LibraryFile& file,
                                                                        const std::filesystem::path& shown_path,
                                                                        std::string_view proc_name,
                                                                        const LibraryList& libraries) {
  const auto warn = [&](std::string_view kind, std::string_view detail) {
    logger()->warn("Failed to load procedure {} from {}: {}{}", text::repr(proc_name), shown_path.string(), kind,
                   detail);
  };
  const LoadGuard guard("file " + file.resolved.string(), proc_name, shown_path.string());
  if (!guard.entered()) return nullptr;
  try {
    return build_procedure_from_content(file.text, proc_name,
                                        TextSource{.base = base_path_,
                                                   .system_libraries = system_libraries_,
                                                   .named_by_member = true,
                                                   .include_order = libraries});
  } catch (const JCLSyntaxError& e) {
    warn("JCLSyntaxError", at_line(e));
  } catch (const JCLValidationError& e) {
    warn("JCLValidationError", at_line(e));
  } catch (const std::filesystem::filesystem_error& e) {
    warn("filesystem_error", std::string(": ") + e.what());
  } catch (const std::system_error& e) {
    warn("system_error", std::string(": ") + e.what());
  } catch (const std::invalid_argument&) {
    warn("invalid_argument", "");
  }
  return nullptr;
}

std::map<std::string, std::vector<std::string>> JCLLIBProcedureLoader::list_all_procedures() const {
  namespace fs = std::filesystem;
  std::map<std::string, std::vector<std::string>> result;
  std::error_code ec;
  if (!fs::is_directory(base_path_, ec) || ec) return result;

  // A directory that cannot be listed (permission denied, gone meanwhile) is
  // left out with a warning; the others are still listed.
  const auto sorted_entries = [](const fs::path& dir) {
    std::vector<fs::path> entries;
    std::error_code list_error;
    for (fs::directory_iterator it(dir, list_error), end; !list_error && it != end; it.increment(list_error)) {
      entries.push_back(it->path());
    }
    if (list_error) {
      logger()->warn("Library directory {} could not be listed: {}; its procedures are left out", dir.string(),
                     list_error.message());
      entries.clear();
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return entries;
  };
  for (const fs::path& library_dir : sorted_entries(base_path_)) {
    if (!fs::is_directory(library_dir, ec) || ec || !is_within_directory(library_dir, base_path_)) continue;
    std::vector<std::string> names;
    for (const fs::path& entry : sorted_entries(library_dir)) {
      if (!fs::is_regular_file(entry, ec) || ec) continue;
      if (!is_within_directory(entry, library_dir) || !is_within_directory(entry, base_path_)) continue;
      const std::string file_name = entry.filename().string();
      // A leading period does not begin an extension (.profile has none).
      const std::size_t dot = file_name.rfind('.');
      const bool has_extension = dot != std::string::npos && dot > 0;
      if (has_extension && text::upper_ascii(file_name.substr(dot)) != ".JCL") continue;
      names.push_back(text::upper_ascii(has_extension ? file_name.substr(0, dot) : file_name));
    }
    if (names.empty()) continue;
    std::sort(names.begin(), names.end());
    result.emplace(library_dir.filename().string(), std::move(names));
  }
  return result;
}

// --- the default chain ---

std::shared_ptr<CompositeProcedureLoader> create_default_loader(
    const std::vector<std::shared_ptr<Procedure>>& inline_procedures, const DefaultLoaderOptions& options) {
  std::vector<std::shared_ptr<ProcedureLoader>> chain;
  chain.push_back(std::make_shared<InlineProcedureLoader>(inline_procedures));
  if (options.include_jcllib) {
    chain.push_back(std::make_shared<JCLLIBProcedureLoader>(options.base_path, options.system_libraries,
                                                            options.max_procedure_bytes));
  }
  if (options.include_builtins) chain.push_back(create_builtin_proc_loader());
  return std::make_shared<CompositeProcedureLoader>(std::move(chain));
}

}  // namespace corvane
