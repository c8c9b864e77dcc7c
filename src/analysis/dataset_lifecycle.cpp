// Dataset lifecycle: the per-dataset event log and the checks over it.
#include "corvane/analysis/dataset_lifecycle.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <unordered_map>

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

// The DISP of a DD as z/OS applies it, or nothing for a DD without one: an
// omitted status is NEW, the default, so DISP=(,CATLG) creates the dataset.
std::optional<DispTokens> disposition_of(const DDStatement& dd) {
  DispTokens disp = _parse_disp_tokens(dd.disposition);
  if (disp.status.empty()) {
    if (disp.normal.empty() && disp.abnormal.empty()) return std::nullopt;
    disp.status = "NEW";
  }
  return disp;
}

// True for a relative generation, "NAME(+1)", "NAME(0)", "NAME(-2)": the
// catalogue's generation data group locates it, whatever volume is coded.
bool is_relative_generation(std::string_view name) noexcept {
  const std::size_t open = name.rfind('(');
  if (open == std::string_view::npos || name.back() != ')') return false;
  std::string_view number = name.substr(open + 1, name.size() - open - 2);
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) number.remove_prefix(1);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The volume serials of the DD's VOL=SER= (VOLUME=SER=), upper-cased as
// written ("VOL001", "(V1,V2)"), or "" when it names none.
std::string volume_serials(const DDStatement& dd) {
  for (const std::string_view keyword : {"VOL", "VOLUME"}) {
    const ParamValue* value = dd.parameters.find(keyword);
    if (!value) continue;
    std::vector<std::string_view> items;
    if (const auto* t = as_text(*value)) items.emplace_back(*t);
    if (const auto* list = as_list(*value)) items.assign(list->begin(), list->end());
    for (const std::string_view item : items) {
      const std::string_view s = text::strip(item);
      if (text::istarts_with(s, "SER=") && s.size() > 4) return text::upper_ascii(s.substr(4));
    }
  }
  return {};
}

// The log key of a DD that names its dataset itself: the upper-cased name,
// and for a permanent name located on a volume coded on the DD rather than
// through the catalogue, that volume, since one name on two volumes is two
// datasets.
std::string named_dataset_key(const DDStatement& dd) {
  std::string key = text::upper_ascii(*dd.dataset_name);
  if (is_temporary_dataset_name(key) || is_relative_generation(key)) return key;
  if (const std::string volumes = volume_serials(dd); !volumes.empty()) key += " VOL=SER=" + volumes;
  return key;
}

// The upper-cased name prefix of the steps of the call that made `step` in an
// exploded job ("S1." for "S1.ASM"), else "".
std::string call_prefix(const Step& step) {
  if (!step.is_exploded || !step.original_proc_call || step.original_proc_call->empty()) return {};
  return text::upper_ascii(*step.original_proc_call) + ".";
}

// The dataset each DD of a job names, read step by step in execution order.
// A backward reference (DSN=*.DD, *.STEP.DD, *.STEP.PROCSTEP.DD) names the
// dataset of the DD it refers to, never one of its own: in an exploded job a
// step of a procedure call refers to the steps of the same call, named with
// the call's prefix, and a reference to a DD that names no dataset or that
// the job does not hold names nothing. Only the steps some reference names
// are kept, so a job without references keeps nothing.
class DatasetNames {
 public:
  explicit DatasetNames(const Job& job) {
    for (const auto& step : iter_execution_steps(job.steps)) {
      std::string prefix;
      for (const auto& dd : step->dd_statements) {
        if (!dd || !dd->dataset_name || !dd->dataset_name->starts_with("*.")) continue;
        const std::string_view path = std::string_view(*dd->dataset_name).substr(2);
        const std::size_t dot = path.rfind('.');
        if (dot == std::string_view::npos) continue;
        if (prefix.empty()) prefix = call_prefix(*step);
        wanted_.emplace(prefix + text::upper_ascii(path.substr(0, dot)), Kept{});
      }
    }
  }

  // The keys of the step's DDs, one per DD in order; nothing for a DD that
  // names no dataset. Valid until the next call.
  const std::vector<std::optional<std::string>>& read_step(const Step& step) {
    // A reference names a step of its own job: the steps of the job before are forgotten.
    if (step.stream_job != stream_job_) {
      stream_job_ = step.stream_job;
      for (auto& [name, kept] : wanted_) kept = Kept{};
    }
    keys_.clear();
    own_.clear();
    std::size_t own_read = 0;  // the step's DDs whose names are in own_
    const std::string prefix = call_prefix(step);
    for (std::size_t i = 0; i < step.dd_statements.size(); ++i) {
      const DDStatement* dd = step.dd_statements[i].get();
      std::optional<std::string> key;
      if (dd && dd->dataset_name && !dd->dataset_name->empty()) {
        const std::string_view dsn = *dd->dataset_name;
        if (!dsn.starts_with("*.")) {
          key = named_dataset_key(*dd);
        } else if (const std::string upper = text::upper_ascii(dsn.substr(2)); upper.find('.') == std::string::npos) {
          own_read = add_names(step, own_read, i, own_);
          if (const auto at = own_.find(upper); at != own_.end()) key = keys_[at->second];
        } else {
          key = referred(prefix + upper);
        }
      }
      keys_.push_back(std::move(key));
    }
    if (!wanted_.empty() && !step.name.empty()) {
      if (const auto kept = wanted_.find(text::upper_ascii(step.name)); kept != wanted_.end()) {
        kept->second.keys = keys_;
        kept->second.first.clear();
        add_names(step, 0, keys_.size(), kept->second.first);
      }
    }
    return keys_;
  }

 private:
  using FirstOfName = std::unordered_map<std::string, std::size_t>;  // upper-cased DD name -> its first DD
  struct Kept {
    std::vector<std::optional<std::string>> keys{};
    FirstOfName first{};
  };

  // Adds the names of the step's DDs [from, to) not yet in `first`; returns `to`.
  static std::size_t add_names(const Step& step, std::size_t from, std::size_t to, FirstOfName& first) {
    for (; from < to; ++from) {
      const auto& dd = step.dd_statements[from];
      if (dd && !dd->name.empty()) first.emplace(text::upper_ascii(dd->name), from);
    }
    return to;
  }

  // `path`: the step's prefix and the reference after "*.", upper-cased.
  std::optional<std::string> referred(std::string_view path) const {
    const std::size_t dot = path.rfind('.');
    const auto kept = wanted_.find(std::string(path.substr(0, dot)));
    if (kept == wanted_.end()) return std::nullopt;
    const auto at = kept->second.first.find(std::string(path.substr(dot + 1)));
    if (at == kept->second.first.end()) return std::nullopt;
    return kept->second.keys[at->second];
  }

  // The steps references name, each with the latest step of that name read:
  // a later step of the same name hides it.
  std::unordered_map<std::string, Kept> wanted_;
  std::vector<std::optional<std::string>> keys_;
  FirstOfName own_;
  std::size_t stream_job_ = 0;
};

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
  std::size_t next = 0;        // position of the event the walk meets next
  bool allocated = false;      // an ALLOCATE event has been met, on any path
  std::size_t first_alloc = 0;  // position of the first ALLOCATE event of the job; events->size() when none
  std::size_t stream_job = 0;   // the job of the stream the walk follows the dataset in
  std::vector<ValidationError> findings{};

  // Starts following the dataset in the job of the event at `next`: its
  // first allocation there, found among that job's events (which stand
  // together), so each event is looked at once whatever the jobs.
  void enter_job() {
    const std::vector<DatasetEvent>& all = *events;
    stream_job = next < all.size() ? all[next].stream_job : 0;
    allocated = false;
    first_alloc = next;
    while (first_alloc < all.size() && all[first_alloc].stream_job == stream_job &&
           all[first_alloc].action != "ALLOCATE") {
      ++first_alloc;
    }
    if (first_alloc < all.size() && all[first_alloc].stream_job != stream_job) first_alloc = all.size();
  }
};

// The first state of `states` of this kind, or null.
const CatalogState* first_of(const CatalogStates& states, CatalogState::Kind kind) noexcept {
  for (const auto& s : states) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

// `later_in_step` is how many DDs after this one in its step name the same
// dataset: their events follow this one's directly.
void check_event(DatasetTrack& track, CatalogStates& states, std::size_t later_in_step) {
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
                              .dd_name = ev.dd_name,
                              .include_member = ev.include_member});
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
    // Before the first allocation, any allocation of the dataset is a later
    // one: one test per dataset instead of a scan per open.
    if (ev.action != "EXTEND" && !track.allocated && track.first_alloc < events.size()) {
      const std::string_view label = ev.action == "OPEN_EXCLUSIVE" ? "DISP=OLD" : "DISP=SHR";
      if (track.first_alloc <= pos + later_in_step) {
        warn(fmt::format("Dataset '{}' opened {} in step '{}' (DD {}) while the same step allocates it (DD {}) "
                         "\u2014 verify the dataset exists in the catalog",
                         dataset, label, ev.step_name, ev.dd_name, events[track.first_alloc].dd_name));
      } else {
        warn(fmt::format("Dataset '{}' opened {} in step '{}' (DD {}) before it is allocated in a later step "
                         "\u2014 verify the dataset exists in the catalog",
                         dataset, label, ev.step_name, ev.dd_name));
      }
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

// Follows every dataset through the steps and IF blocks of a job: a step's
// events in turn; an IF block's THEN and ELSE each from the states before the
// block, joined after it (a block without ELSE joins THEN with running
// neither). The states live in one vector changed in place; each open block
// keeps the states before it of the datasets its branches change, and only
// those are put back for the ELSE and joined after it, so a block costs what
// its branches touch, not the job's number of datasets.
class LifecycleWalk {
 public:
  LifecycleWalk(const Job& job, const OrderedMap<std::size_t>& index, std::vector<DatasetTrack>& tracks)
      : names_(job),
        index_(index),
        tracks_(tracks),
        states_(tracks.size(), CatalogStates{CatalogState{}}),
        saved_in_(tracks.size(), 0),
        in_step_(tracks.size(), 0) {}

  // Nesting is bounded by the job builder (MAX_IF_NESTING), so recursion is safe.
  void walk(const std::vector<StepItem>& items) {
    for (const StepItem& item : items) {
      if (const auto* step = std::get_if<std::shared_ptr<Step>>(&item)) {
        if (*step) walk_step(**step);
        continue;
      }
      if (const ConditionalBlock* block = std::get<std::shared_ptr<ConditionalBlock>>(item).get()) walk_block(*block);
    }
  }

 private:
  // A dataset's states before the open block that first changed them.
  struct Saved {
    std::size_t dataset;
    CatalogStates before;
    CatalogStates after_then{};
  };
  struct Frame {
    std::size_t id;
    std::vector<Saved> saved{};
  };

  void walk_step(const Step& step) {
    const auto& keys = names_.read_step(step);
    // The track of each DD that makes an event, found once per DD, and how
    // many of the step's DDs name each track.
    step_tracks_.assign(keys.size(), nullptr);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!keys[i] || !disposition_of(*step.dd_statements[i])) continue;
      if (const std::size_t* at = index_.find(*keys[i])) {
        step_tracks_[i] = at;
        ++in_step_[*at];
      }
    }
    for (const std::size_t* at : step_tracks_) {
      if (!at) continue;
      const std::size_t later = --in_step_[*at];
      // A log that is not this job's may hold fewer events than its DDs.
      DatasetTrack& track = tracks_[*at];
      if (track.next >= track.events->size()) continue;
      // In the next job of a stream the dataset starts over, as in a job of its own.
      if ((*track.events)[track.next].stream_job != track.stream_job) {
        track.enter_job();
        states_[*at] = CatalogStates{CatalogState{}};
      }
      save(*at);
      check_event(tracks_[*at], states_[*at], later);
    }
  }

  void walk_block(const ConditionalBlock& block) {
    frames_.push_back({next_frame_id_++});
    walk(block.then_steps);
    // Back to the states before the block for the ELSE.
    const std::size_t then_saved = frames_.back().saved.size();
    for (Saved& s : frames_.back().saved) {
      s.after_then = std::move(states_[s.dataset]);
      states_[s.dataset] = s.before;
    }
    walk(block.else_steps);
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    const std::size_t outer = frames_.empty() ? 0 : frames_.back().id;
    for (std::size_t i = 0; i < frame.saved.size(); ++i) {
      Saved& s = frame.saved[i];
      const CatalogStates& then_states = i < then_saved ? s.after_then : s.before;
      CatalogStates& states = states_[s.dataset];
      if (states != then_states) {
        CatalogStates joined;
        std::set_union(then_states.begin(), then_states.end(), states.begin(), states.end(),
                       std::back_inserter(joined));
        states = std::move(joined);
      }
      saved_in_[s.dataset] = outer;
    }
  }

  // Keeps the dataset's states in every open block that has not kept them
  // yet. The blocks that have are always the outermost ones, so the search
  // stops at the innermost of them (`saved_in_`).
  void save(std::size_t dataset) {
    if (frames_.empty() || saved_in_[dataset] == frames_.back().id) return;
    std::size_t first = frames_.size();
    while (first > 0 && frames_[first - 1].id != saved_in_[dataset]) --first;
    for (std::size_t f = first; f < frames_.size(); ++f) frames_[f].saved.push_back({dataset, states_[dataset]});
    saved_in_[dataset] = frames_.back().id;
  }

  DatasetNames names_;
  const OrderedMap<std::size_t>& index_;
  std::vector<DatasetTrack>& tracks_;
  std::vector<CatalogStates> states_;
  std::vector<std::size_t> saved_in_;  // id of the innermost open block that kept the dataset's states; 0 for none
  std::vector<Frame> frames_;
  std::size_t next_frame_id_ = 1;
  std::vector<const std::size_t*> step_tracks_;
  std::vector<std::size_t> in_step_;  // per dataset: the DDs of the current step still to walk that name it
};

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
  DatasetNames names(job);
  for (const auto& step : iter_execution_steps(job.steps)) {
    const std::string& step_name = step->name.empty() ? std::string("(unnamed)") : step->name;
    const auto& keys = names.read_step(*step);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!keys[i]) continue;
      const DDStatement& dd = *step->dd_statements[i];
      std::optional<DispTokens> disp = disposition_of(dd);
      if (!disp) continue;
      DatasetEvent event{.step_name = step_name,
                         .dd_name = dd.name,
                         .action = std::string(_action_from_disp(disp->status)),
                         .disp_status = std::move(disp->status),
                         .disp_normal = std::move(disp->normal),
                         .disp_abnormal = std::move(disp->abnormal),
                         .line_number = dd.line_number,
                         .stream_job = step->stream_job,
                         .include_member = dd.include_member};
      if (auto* events = log.find(*keys[i])) {
        events->push_back(std::move(event));
      } else {
        log.set(*keys[i], std::vector<DatasetEvent>{std::move(event)});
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
    tracks.push_back({.dataset = &dataset, .events = &events});
    tracks.back().enter_job();
  }
  LifecycleWalk(job, index, tracks).walk(job.steps);
  for (auto& track : tracks) {
    std::move(track.findings.begin(), track.findings.end(), std::back_inserter(findings));
  }
  return findings;
}

}  // namespace corvane
