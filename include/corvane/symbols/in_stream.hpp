// corvane in-stream data as the program reads it: SYMBOLS= substitution.
//
//   // //         EXPORT SYMLIST=(HLQ)
//   // //         SET HLQ=PAY
//   // //SYSIN    DD *,SYMBOLS=JCLONLY
//   //   DELETE &HLQ..OLD.MASTER
//   std::string text = corvane::in_stream_text(*step->get_dd("SYSIN"));
//   // "  DELETE PAY.OLD.MASTER"; the DD's inline_data still reads &HLQ..OLD.MASTER
//
// z/OS substitutes symbols in in-stream data only where the DD's SYMBOLS
// parameter asks for it: JCLONLY for the JCL symbols an EXPORT statement
// lists (SYMLIST=* exports all), EXECSYS and CNVTSYS for those and the system
// symbols. The parse records where those values come from on the DD
// (DDStatement::in_stream_symbols); the model's text stays as written.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "corvane/base/ordered_map.hpp"
#include "corvane/model/model.hpp"
#include "corvane/symbols/substitution.hpp"
#include "corvane/symbols/system_symbols.hpp"

namespace corvane {

/// The in-stream data of `dd` as the program reads it: its text (which a
/// parse has decoded where it started; a DD built by hand is read as its
/// bytes are), with the symbols of `dd.in_stream_symbols` substituted (a
/// reference no source holds stays as written, "&&" stays). "" when the DD
/// has no in-stream data.
std::string in_stream_text(const DDStatement& dd);

/// Where the in-stream data of a DD with `symbols` (the SYMBOLS= value: a text
/// or a list whose first item is the kind) takes its symbols from: the JCL
/// symbols of `jcl_symbols` that `exported` lists ("*" lists all), and for
/// EXECSYS and CNVTSYS the system symbols of `system_provider`. Null when
/// SYMBOLS= asks for no substitution.
std::shared_ptr<const SymbolScope> in_stream_scope(const ParamValue& symbols,
                                                   const OrderedMap<std::string>& jcl_symbols,
                                                   const std::set<std::string>& exported,
                                                   std::shared_ptr<SystemSymbolProvider> system_provider);

}  // namespace corvane
