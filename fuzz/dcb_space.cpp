// Fuzz target: operand splitting and the structured DCB and SPACE values.
#include "corvane/values/parameter_ast.hpp"

#include "fuzz_support.hpp"

// Feeds one text to operand splitting and both value parsers, discarding what the accessors and
// validate return: those calls only have to finish, while equality is the property checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = corvane::fuzzing::as_text(data, size);
  const corvane::ParameterParser parser;
  (void)parser._split_parameters(text);

  const corvane::DCBParameter dcb = parser.parse_dcb(text, 5);
  (void)dcb.recfm(), (void)dcb.lrecl(), (void)dcb.blksize(), (void)dcb.bufno(), (void)dcb.dsorg();
  (void)dcb.validate();
  // A second parse must compare equal even after the accessors and validate have run on the first
  // value.
  FUZZ_CHECK(dcb == parser.parse_dcb(text, 5));

  const corvane::SPACEParameter space = parser.parse_space(text, 5);
  (void)space.unit(), (void)space.primary(), (void)space.secondary(), (void)space.directory();
  (void)space.rlse(), (void)space.contig(), (void)space.round();
  (void)space.validate();
  FUZZ_CHECK(space == parser.parse_space(text, 5));
  return 0;
}
