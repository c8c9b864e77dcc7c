// corvane procedure loader interface: where the definition of a called
// procedure comes from.
//
//   class MyLoader : public corvane::ProcedureLoader {
//    public:
//     using ProcedureLoader::load_procedure;   // keeps the one-argument form visible
//     std::shared_ptr<corvane::Procedure> load_procedure(std::string_view name,
//                                                        corvane::LibraryList libraries) override;
//   };
//   loader.has_procedure("PAYPROC", std::vector<std::string>{"PROD.PROCLIB"});
//
// The concrete loaders (inline, JCLLIB directories, in-memory dictionary,
// built-in templates, the cached composite chain) live in the sources layer;
// the interface sits with the model so that a job can carry the chain it was
// parsed with and lower layers can accept any loader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

struct Procedure;

/// The JCLLIB ORDER library names a lookup searches, in order and letter case
/// as written; nothing when the caller gives none. Passed by value: a loader
/// that changes its copy changes nothing of its caller's.
using LibraryList = std::optional<std::vector<std::string>>;

/// The system procedure library z/OS searches after a job's JCLLIB ORDER
/// libraries (and alone for a job without JCLLIB), for procedures and INCLUDE
/// members alike: the default system library list of the parse and of the
/// default loader chain.
inline constexpr std::string_view SYSTEM_PROCEDURE_LIBRARY = "SYS1.PROCLIB";

/// Abstract base of every procedure loader. Procedure names compare
/// upper-cased; library names compare exactly.
class ProcedureLoader {
 public:
  virtual ~ProcedureLoader() = default;

  /// The procedure `name` from this loader, or null when it has none.
  [[nodiscard]]
  virtual std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList libraries) = 0;
  /// The same lookup without libraries. A derived class that overrides the
  /// two-argument form hides this one unless it says `using ProcedureLoader::load_procedure;`.
  [[nodiscard]]
  std::shared_ptr<Procedure> load_procedure(std::string_view name) { return load_procedure(name, std::nullopt); }

  /// The procedure `name` for a caller that only reads it (the explosion):
  /// what load_procedure gives, unless the loader has one it shares with
  /// every caller and never changes (the built-in templates), which it then
  /// gives without the copy load_procedure would make.
  [[nodiscard]]
  virtual std::shared_ptr<const Procedure> read_procedure(std::string_view name, LibraryList libraries) {
    return load_procedure(name, std::move(libraries));
  }

  /// True exactly when load_procedure(name, libraries) gives a procedure. A full
  /// lookup: a caching loader keeps what it finds.
  [[nodiscard]]
  virtual bool has_procedure(std::string_view name, LibraryList libraries = std::nullopt) {
    return load_procedure(name, std::move(libraries)) != nullptr;
  }

 protected:
  ProcedureLoader() = default;
  ProcedureLoader(const ProcedureLoader&) = default;
  ProcedureLoader& operator=(const ProcedureLoader&) = default;
};

}  // namespace corvane
