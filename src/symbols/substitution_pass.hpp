// corvane symbols: the substitution of many texts under one scope, where the
// same text comes back again and again ("&HLQ..LOADLIB" in every step), and
// of DDs whose texts holding "&" are known from a scan before.
//
//   corvane::detail::SubstitutionMemo memo;
//   for (DDStatement* dd : dds) corvane::detail::substitute_dd_statement(*dd, scope, options, &memo);
//
// A text met again gives the result it gave before without being scanned and
// looked up again; the budget is granted and charged as the substitution would
// grant and charge it, so the results are those of substituting every text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/symbols/substitution.hpp"

namespace corvane::detail {

/// What recent texts gave, by text. Valid for one scope whose lookups give the
/// same values every time (the scope must not change while the memo is used,
/// and no system provider of changing symbols may be asked), and for one
/// budget (or none) throughout. Texts substituted with a warnings list are
/// never looked up nor remembered. Its size is bounded: a fixed number of
/// entries, each of a text and a result of a bounded length.
class SubstitutionMemo {
 public:
  /// Longest text, and longest result, that is remembered.
  static constexpr std::size_t kMaxBytes = 256;
  /// Most uses an entry counts: another text takes it after that many misses at most.
  static constexpr unsigned kMaxUses = 8;

  struct Entry {
    std::string text;
    std::string result;
    std::size_t taken = 0;  // bytes its references counted against a budget
    unsigned uses = 0;      // times met again, less the other texts that wanted the entry since
    bool collapse_double_amp = false;
    bool filled = false;
  };

  SubstitutionMemo();

  /// The one entry where `text` is remembered, or would be; nullptr for a
  /// text too long to be remembered, and for every text while the
  /// substitution's debug lines are logged (they would be missed).
  Entry* slot(std::string_view text) noexcept;

  /// Forgets every text, for another scope; the entries keep their storage.
  void clear() noexcept {
    for (Entry& entry : entries_) {
      entry.filled = false;
      entry.uses = 0;
    }
  }

 private:
  static constexpr unsigned kSlotBits = 6;
  std::array<Entry, std::size_t{1} << kSlotBits> entries_;
  bool enabled_;
};

/// Which fields of a DD hold "&", as a scan of the DD found them.
struct ReferenceHolders {
  static constexpr std::size_t kParameterBits = 64;

  bool dataset_name = false;
  bool disposition = false;
  /// Bit i: the parameter at position i holds "&". A parameter at a position
  /// of kParameterBits or more is scanned again.
  std::uint64_t parameters = 0;
};

/// substitute_dd_statement, its texts looked up in `memo` first (none when
/// null), and only the fields that `holders` names substituted when it is
/// given (it must describe `dd` as it is).
void substitute_dd_statement(DDStatement& dd, const SymbolScope& scope, const SubstitutionOptions& options,
                             SubstitutionMemo* memo, const ReferenceHolders* holders = nullptr);

/// substitute_parameters_in_place, its texts looked up in `memo` first (none when null).
void substitute_parameters_in_place(ParamDict& parameters, const SymbolScope& scope,
                                    const SubstitutionOptions& options, SubstitutionMemo* memo);

}  // namespace corvane::detail
