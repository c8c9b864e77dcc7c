// Dataset lifecycle: the per-dataset event log and the checks over it.
#include "corvane/analysis/dataset_lifecycle.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>

#include "corvane/base/text.hpp"

namespace corvane {
namespace {

// Disposition words, compared exactly against upper-cased tokens.
constexpr std::array<std::string_view, 2> CATLG_VALUES{"CATLG", "CATALOG"};
constexpr std::array<std::string_view, 1> DELETE_VALUES{"DELETE"};
constexpr std::array<std::string_view, 1> UNCATLG_VALUES{"UNCATLG"};

template <std::size_t N>
bool is_member(const std::array<std::string_view, N>& set, std::string_view token) noexcept {
  for (const auto v : set) {
    if (v == token) return true;
  }
  return false;
}

bool is_national_or_alnum(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '#' ||
         c == '@';
}

// The log key of a DD that makes an event (as analyze_dataset_lifecycle
// reads it): its upper-cased dataset name when it has one and a DISP status.
std::optional<std::string> lifecycle_key(const DDStatement* dd) {
  if (!dd || !dd->dataset_name || dd->dataset_name->empty()) return std::nullopt;
  if (_parse_disp_tokens(dd->disposition).status.empty()) return std::nullopt;
  return text::upper_ascii(*dd->dataset_name);
}

// Where a dataset stands in the catalogue as the job proceeds. Before any
// event of the job it is unknown: it may well be catalogued already.
struct CatalogState {
  enum class Kind { UNKNOWN, CATALOGUED, UNCATALOGUED };
  Kind kind = Kind::UNKNOWN;
  std::size_t by = 0;  // position of the event that made the state

  friend bool operator==(const CatalogState&, const CatalogState&) = default;
  friend bool operator<(const CatalogState& a, const CatalogState& b) noexcept {
    return a.by != b.by ? a.by < b.by : a.kind < b.kind;
  }
};

// The states a dataset may be in at one point of the job, one per distinct
// way of getting there, ordered by the event that made each: the branches of
// an IF never both run, so a finding holds only where one path leads to it.
using CatalogStates = std::vector<CatalogState>;

// One dataset's events and what the walk knows of it so far.
struct DatasetTrack {
  const std::string* dataset = nullptr;
  const std::vector<DatasetEvent>* events = nullptr;
  std::size_t next = 0;     // position of the event the walk meets next
  bool allocated = false;   // an ALLOCATE event has been met, on any path
  bool ever_allocated = false;
  std::vector<ValidationError> findings{};
};

// The first state of `states` of this kind, or null.
const CatalogState* first_of(const CatalogStates& states, CatalogState::Kind kind) noexcept {
  for (const auto& s : states) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

void check_event(DatasetTrack& track, CatalogStates& states) {
  const std::vector<DatasetEvent>& events = *track.events;
  const std::size_t pos = track.next++;
  const DatasetEvent& ev = events[pos];
  const std::string& dataset = *track.dataset;
  const auto warn = [&](std::string message) {
    track.findings.push_back({.message = std::move(message),
                              .error_type = ErrorType::VALIDATION_ERROR,
                              .severity = ErrorSeverity::WARNING,
                              .line_number = ev.line_number,
                              .step_name = ev.step_name,
                              .dd_name = ev.dd_name});
  };
  const bool is_catlg = is_member(CATLG_VALUES, ev.disp_normal) || is_member(CATLG_VALUES, ev.disp_abnormal);
  if (ev.action == "ALLOCATE") {
    track.allocated = true;
    const CatalogState* catalogued = first_of(states, CatalogState::Kind::CATALOGUED);
    if (is_catlg && catalogued) {
      warn(fmt::format("Dataset '{}' allocated with DISP=NEW,CATLG in step '{}' (DD {}) but was already cataloged "
                       "in step '{}' without an intervening DELETE or UNCATLG",
                       dataset, ev.step_name, ev.dd_name, events[catalogued->by].step_name));
    }
  } else if (ev.action == "OPEN_EXCLUSIVE" || ev.action == "OPEN_SHARED" || ev.action == "EXTEND") {
    if (const CatalogState* uncatalogued = first_of(states, CatalogState::Kind::UNCATALOGUED)) {
      warn(fmt::format("Dataset '{}' opened in step '{}' (DD {}) after being uncataloged in step '{}'", dataset,
                       ev.step_name, ev.dd_name, events[uncatalogued->by].step_name));
    }
    // Before the first allocation, any allocation of the dataset is a
    // later one: one test per dataset instead of a scan per open.
    if (ev.action != "EXTEND" && !track.allocated && track.ever_allocated) {
      warn(fmt::format("Dataset '{}' opened {} in step '{}' (DD {}) before it is allocated in a later step "
                       "\u2014 verify the dataset exists in the catalog",
                       dataset, ev.action == "OPEN_EXCLUSIVE" ? "DISP=OLD" : "DISP=SHR", ev.step_name, ev.dd_name));
    }
  }
  // An event's own dispositions take effect after its checks: the catalogue
  // first, then an uncatalogue or delete, so DISP=(NEW,DELETE,CATLG) leaves
  // the dataset uncatalogued. A catalogue that is already in force stays
  // with the step that made it. An abnormal UNCATLG counts, an abnormal
  // DELETE does not.
  const bool uncatalogues = is_member(UNCATLG_VALUES, ev.disp_normal) ||
                            is_member(UNCATLG_VALUES, ev.disp_abnormal) || is_member(DELETE_VALUES, ev.disp_normal);
  for (auto& state : states) {
    if (is_catlg && state.kind != CatalogState::Kind::CATALOGUED) state = {CatalogState::Kind::CATALOGUED, pos};
    if (uncatalogues) state = {CatalogState::Kind::UNCATALOGUED, pos};
  }
  std::sort(states.begin(), states.end());
  states.erase(std::unique(states.begin(), states.end()), states.end());
}

// Follows every dataset of `tracks` through `items`: a step's events in turn;
// an IF block's THEN and ELSE each from the states before the block, joined
// after it (a block without ELSE joins THEN with running neither). Nesting is
// bounded by the job builder (MAX_IF_NESTING), so recursion is safe.
void walk(const std::vector<StepItem>& items, OrderedMap<std::size_t>& index, std::vector<DatasetTrack>& tracks,
          std::vector<CatalogStates>& states) {
  for (const StepItem& item : items) {
    if (const auto* step = std::get_if<std::shared_ptr<Step>>(&item)) {
      if (!*step) continue;
      for (const auto& dd : (*step)->dd_statements) {
        const std::optional<std::string> key = lifecycle_key(dd.get());
        if (!key) continue;
        const std::size_t* at = index.find(*key);
        // A log that is not this job's may hold fewer events than its DDs.
        if (!at || tracks[*at].next >= tracks[*at].events->size()) continue;
        check_event(tracks[*at], states[*at]);
      }
      continue;
    }
    const ConditionalBlock* block = std::get<std::shared_ptr<ConditionalBlock>>(item).get();
    if (!block) continue;
    std::vector<CatalogStates> else_states = states;
    walk(block->then_steps, index, tracks, states);
    walk(block->else_steps, index, tracks, else_states);
    for (std::size_t d = 0; d < states.size(); ++d) {
      if (states[d] == else_states[d]) continue;
      CatalogStates joined;
      std::set_union(states[d].begin(), states[d].end(), else_states[d].begin(), else_states[d].end(),
                     std::back_inserter(joined));
      states[d] = std::move(joined);
    }
  }
}

}  // namespace

DispTokens _parse_disp_tokens(const std::optional<ParamValue>& disposition) {
  std::vector<std::string> tokens = split_disp_value(disposition);
  tokens.resize(std::max<std::size_t>(tokens.size(), 3));
  return {std::move(tokens[0]), std::move(tokens[1]), std::move(tokens[2])};
}

std::string_view _action_from_disp(std::string_view status) noexcept {
  if (status == "NEW") return "ALLOCATE";
  if (status == "OLD") return "OPEN_EXCLUSIVE";
  if (status == "SHR") return "OPEN_SHARED";
  if (status == "MOD") return "EXTEND";
  return "UNKNOWN";
}

bool is_temporary_dataset_name(std::string_view dataset_name) noexcept {
  if (dataset_name.empty() || dataset_name[0] != '&') return false;
  if (dataset_name.size() >= 2 && dataset_name[1] == '&') return true;
  // One ampersand: temporary only when a simple name follows (a member name
  // in parentheses allowed); anything qualified is a symbol reference.
  std::size_t i = 1;
  while (i < dataset_name.size() && is_national_or_alnum(dataset_name[i])) ++i;
  if (i == 1) return false;
  const std::string_view rest = dataset_name.substr(i);
  return rest.empty() || (rest.front() == '(' && rest.back() == ')' && rest.find_first_of(".&") == rest.npos);
}

DatasetEventLog analyze_dataset_lifecycle(const Job& job) {
  DatasetEventLog log;
  for (const auto& step : iter_execution_steps(job.steps)) {
    const std::string& step_name = step->name.empty() ? std::string("(unnamed)") : step->name;
    for (const auto& dd : step->dd_statements) {
      if (!dd || !dd->dataset_name || dd->dataset_name->empty()) continue;
      DispTokens disp = _parse_disp_tokens(dd->disposition);
      if (disp.status.empty()) continue;
      DatasetEvent event{.step_name = step_name,
                         .dd_name = dd->name,
                         .action = std::string(_action_from_disp(disp.status)),
                         .disp_status = std::move(disp.status),
                         .disp_normal = std::move(disp.normal),
                         .disp_abnormal = std::move(disp.abnormal),
                         .line_number = dd->line_number};
      const std::string key = text::upper_ascii(*dd->dataset_name);
      if (auto* events = log.find(key)) {
        events->push_back(std::move(event));
      } else {
        log.set(key, std::vector<DatasetEvent>{std::move(event)});
      }
    }
  }
  return log;
}

std::vector<ValidationError> validate_dataset_lifecycle(const Job& job) {
  return validate_dataset_lifecycle(job, analyze_dataset_lifecycle(job));
}

std::vector<ValidationError> validate_dataset_lifecycle(const Job& job, const DatasetEventLog& log) {
  std::vector<ValidationError> findings;
  OrderedMap<std::size_t> index;
  std::vector<DatasetTrack> tracks;
  for (const auto& [dataset, events] : log) {
    if (is_temporary_dataset_name(dataset)) continue;
    index.set(dataset, tracks.size());
    tracks.push_back({.dataset = &dataset,
                      .events = &events,
                      .ever_allocated = std::any_of(events.begin(), events.end(),
                                                    [](const DatasetEvent& e) { return e.action == "ALLOCATE"; })});
  }
  std::vector<CatalogStates> states(tracks.size(), CatalogStates{CatalogState{}});
  walk(job.steps, index, tracks, states);
  for (auto& track : tracks) {
    std::move(track.findings.begin(), track.findings.end(), std::back_inserter(findings));
  }
  return findings;
}

}  // namespace corvane
