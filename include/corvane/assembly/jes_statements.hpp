// corvane typed JES control statements: JES2 "/*" commands and the JES3 "//*ROUTE XEQ" request.
//
//   auto typed = corvane::parse_jes_control("ROUTE", "PRINT RMT5", 12);
//   if (auto* route = dynamic_cast<corvane::RouteStatement*>(typed.get())) {
//     use(*route->subcommand, *route->destination);          // "PRINT", "RMT5"
//   }
//   auto xeq = corvane::parse_jes3_route_xeq("//*ROUTE XEQ NODEB", 40);
//   // Jes3RouteXeqStatement(name='ROUTE', raw='ROUTE XEQ NODEB', line_number=40, node='NODEB')
//
// Records are plain mutable values held by std::shared_ptr in Job::jes_typed_statements.
// Two records are equal when they are of the same record type and all their
// fields are equal. A command this module does not type gives a null pointer,
// and the caller keeps its generic JES statement.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/base/ordered_map.hpp"

namespace corvane {

/// Base of every typed JES control statement record.
struct JESControlStatement {
  std::string name;         ///< JES2: the command word as written; JES3: "ROUTE" or "DATASET"
  std::string raw;          ///< the text after the command, stripped at both ends
  int line_number = 0;      ///< source line, as the caller passed it
  std::string type = "JES"; ///< fixed tag, so a typed record reads like the generic JES statement

  explicit JESControlStatement(std::string name, std::string raw = {}, int line_number = 0);
  JESControlStatement(const JESControlStatement&) = default;
  JESControlStatement(JESControlStatement&&) = default;
  JESControlStatement& operator=(const JESControlStatement&) = default;
  JESControlStatement& operator=(JESControlStatement&&) = default;
  virtual ~JESControlStatement() = default;

  /// The record type's name, such as "RouteStatement".
  virtual std::string_view record_type() const noexcept;
  /// The text form: the record type's name and each field but `type` as
  /// name=value in declaration order, values written as Python writes them.
  virtual std::string repr() const;
  /// A new record of the same type with the same fields, sharing nothing.
  virtual std::shared_ptr<JESControlStatement> clone() const;

  /// Same record type and equal fields, `type` included.
  friend bool operator==(const JESControlStatement& a, const JESControlStatement& b);

 protected:
  /// Compares the fields with `other`, which is of the same record type.
  virtual bool fields_equal(const JESControlStatement& other) const;
  /// Appends ", field=value" for each field of the record type after the base fields.
  virtual void append_own_fields(std::string& out) const;
};

/// Writes the record's text form.
std::ostream& operator<<(std::ostream& os, const JESControlStatement& s);

/// "/*JOBPARM": job parameters, keyword operands under their upper-cased keyword,
/// other operands under "_pos0", "_pos1", ...
struct JobParmStatement : JESControlStatement {
  OrderedMap<std::string> parameters;

  explicit JobParmStatement(std::string name, std::string raw = {}, int line_number = 0,
                            OrderedMap<std::string> parameters = {});
  std::string_view record_type() const noexcept override;
  std::shared_ptr<JESControlStatement> clone() const override;

 protected:
  bool fields_equal(const JESControlStatement& other) const override;
  void append_own_fields(std::string& out) const override;
};

/// "/*ROUTE": routing of the job's output or execution.
struct RouteStatement : JESControlStatement {
  std::optional<std::string> subcommand;   ///< first word upper-cased (XEQ, PRINT, PUNCH, ...)
  std::optional<std::string> destination;  ///< the rest, stripped

  explicit RouteStatement(std::string name, std::string raw = {}, int line_number = 0,
                          std::optional<std::string> subcommand = std::nullopt,
                          std::optional<std::string> destination = std::nullopt);
  std::string_view record_type() const noexcept override;
  std::shared_ptr<JESControlStatement> clone() const override;

 protected:
  bool fields_equal(const JESControlStatement& other) const override;
  void append_own_fields(std::string& out) const override;
};

/// "/*XMIT", or the JCL statement "//name XMIT DEST=node,DLM=xx": transmission
/// of a job to another network node. For the JCL form, `name` is "XMIT", `raw`
/// the operand field, `destination` the DEST= value and `dlm` the DLM= value.
struct XmitStatement : JESControlStatement {
  std::optional<std::string> destination;  ///< first word as written
  std::optional<std::string> dlm;          ///< DLM= of the rest
  /// The records transmitted after the statement, up to its delimiter, joined
  /// by line feeds; parse_jcl sets it. Nothing when no record follows. The
  /// text form shows it only when it is set.
  std::optional<std::string> data;

  explicit XmitStatement(std::string name, std::string raw = {}, int line_number = 0,
                         std::optional<std::string> destination = std::nullopt,
                         std::optional<std::string> dlm = std::nullopt);
  std::string_view record_type() const noexcept override;
  std::shared_ptr<JESControlStatement> clone() const override;

 protected:
  bool fields_equal(const JESControlStatement& other) const override;
  void append_own_fields(std::string& out) const override;
};

/// "/*SIGNON": remote workstation signon; its text form leaves `raw` out.
struct SignonStatement : JESControlStatement {
  explicit SignonStatement(std::string name, std::string raw = {}, int line_number = 0);
  std::string_view record_type() const noexcept override;
  std::string repr() const override;
  std::shared_ptr<JESControlStatement> clone() const override;
};

/// "/*MESSAGE": message to the operator.
struct MessageStatement : JESControlStatement {
  std::string text;

  explicit MessageStatement(std::string name, std::string raw = {}, int line_number = 0, std::string text = {});
  std::string_view record_type() const noexcept override;
  std::shared_ptr<JESControlStatement> clone() const override;

 protected:
  bool fields_equal(const JESControlStatement& other) const override;
  void append_own_fields(std::string& out) const override;
};

/// "/*NETACCT": network accounting number.
struct NetacctStatement : JESControlStatement {
  std::optional<std::string> account;

  explicit NetacctStatement(std::string name, std::string raw = {}, int line_number = 0,
                            std::optional<std::string> account = std::nullopt);
  std::string_view record_type() const noexcept override;
  std::shared_ptr<JESControlStatement> clone() const override;

 protected:
  bool fields_equal(const JESControlStatement& other) const override;
  void append_own_fields(std::string& out) const override;
};

/// "/*NOTIFY": alternate notification destination.
struct NotifyStatement : JESControlStatement {
  std::optional<std::string> destination;

  explicit NotifyStatement(std::string name, std::string raw = {}, int line_number = 0,
                           std::optional<std::string> destination = std::nullopt);
  std::string_view record_type() const noexcept override;
  std::shared_ptr<JESControlStatement> clone() const override;

 protected:
  bool fields_equal(const JESControlStatement& other) const override;
  void append_own_fields(std::string& out) const override;
};

/// "/*PRIORITY": job selection priority. `value` is the optionally signed
/// decimal integer of the body, or nothing when the body is not one or lies
/// outside the 64-bit range (the body stays in `raw`).
struct PriorityStatement : JESControlStatement {
  std::optional<std::int64_t> value;

  explicit PriorityStatement(std::string name, std::string raw = {}, int line_number = 0,
                             std::optional<std::int64_t> value = std::nullopt);
  std::string_view record_type() const noexcept override;
  std::shared_ptr<JESControlStatement> clone() const override;

 protected:
  bool fields_equal(const JESControlStatement& other) const override;
  void append_own_fields(std::string& out) const override;
};

/// JES3 "//*ROUTE XEQ nodename": execution on another node.
struct Jes3RouteXeqStatement : JESControlStatement {
  std::optional<std::string> node;

  explicit Jes3RouteXeqStatement(std::string name, std::string raw = {}, int line_number = 0,
                                 std::optional<std::string> node = std::nullopt);
  std::string_view record_type() const noexcept override;
  std::shared_ptr<JESControlStatement> clone() const override;

 protected:
  bool fields_equal(const JESControlStatement& other) const override;
  void append_own_fields(std::string& out) const override;
};

/// JES3 "//*DATASET DDNAME=ddname,...": an in-stream dataset whose records
/// (which need not start with "//") follow up to "//*ENDDATASET".
struct Jes3DatasetStatement : JESControlStatement {
  std::optional<std::string> ddname;  ///< DDNAME= as written
  /// The records of the dataset, joined by line feeds; parse_jcl sets it.
  /// Nothing when no record follows. The text form shows it only when set.
  std::optional<std::string> data;

  explicit Jes3DatasetStatement(std::string name, std::string raw = {}, int line_number = 0,
                                std::optional<std::string> ddname = std::nullopt);
  std::string_view record_type() const noexcept override;
  std::shared_ptr<JESControlStatement> clone() const override;

 protected:
  bool fields_equal(const JESControlStatement& other) const override;
  void append_own_fields(std::string& out) const override;
};

/// The typed record of a JES2 command (JOBPARM, ROUTE, XMIT, SIGNON, MESSAGE,
/// NETACCT, NOTIFY or PRIORITY, compared upper-cased and unstripped), with
/// `name` = `command` as written, `raw` = `params` stripped and `line_number`;
/// null for any other command. Never throws for any text.
[[nodiscard]]
std::shared_ptr<JESControlStatement> parse_jes_control(std::string_view command, std::string_view params,
                                                       int line_number = 0);

/// A Jes3RouteXeqStatement for a comment record "//*ROUTE XEQ [node]" (words in
/// any case, blanks anywhere between them), with `raw` the text after "//*"
/// stripped; null for every other record.
std::shared_ptr<JESControlStatement> parse_jes3_route_xeq(std::string_view comment_line, int line_number = 0);

/// A Jes3DatasetStatement for a record "//*DATASET" followed by a blank or
/// nothing (the word in any case), with `raw` the text after "//*" stripped
/// and `ddname` its DDNAME= operand; null for every other record.
std::shared_ptr<Jes3DatasetStatement> parse_jes3_dataset(std::string_view comment_line, int line_number = 0);

}  // namespace corvane
