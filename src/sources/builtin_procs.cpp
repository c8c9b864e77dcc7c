// Built-in procedure templates of common IBM procedures.
#include "corvane/sources/builtin_procs.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "base/object_arena.hpp"
#include "corvane/base/text.hpp"
#include "corvane/sources/proc_loader.hpp"

namespace corvane {
namespace {

// A record that replaces (or, past the end of the base, adds) the record of
// this 1-based number in a template derived from another.
struct Replacement {
  std::size_t record;
  std::string_view text;
};

// IMS batch message processing region (BMP).
constexpr std::array<std::string_view, 15> kImsBatch = {
    "//IMSBATCH PROC MBR=TEMPNAME,PSB=,BUF=7,SPIE=0,TEST=0,EXCPVR=0,",
    "//         RST=0,PRLD=,SRCH=0,CKPTID=,MON=N,LOGA=0,FMTO=T,",
    "//         IMSID=IMS1,SWAP=,DBRC=,IRLM=N,IRLMNM=IRLM,BKO=,",
    "//         IOB=,SOUT=A,RGN=512K,SYS2=,ALTID=,APARM=,LOCKMAX=",
    "//G       EXEC PGM=DFSRRC00,REGION=&RGN,",
    "//         PARM=(BMP,&MBR,&PSB,&BUF,&SPIE&TEST&EXCPVR&RST,&PRLD,",
    "//         &SRCH,&CKPTID,&MON,&LOGA,&FMTO,&IMSID,&SWAP,&DBRC,",
    "//         &IRLM,&IRLMNM,&BKO,&IOB,&APARM,&LOCKMAX)",
    "//STEPLIB  DD DSN=IMS.&SYS2.SDFSRESL,DISP=SHR",
    "//         DD DSN=IMS.&SYS2.PGMLIB,DISP=SHR",
    "//PROCLIB  DD DSN=IMS.&SYS2.PROCLIB,DISP=SHR",
    "//SYSUDUMP DD SYSOUT=&SOUT",
    "//IEFRDER  DD DSN=IMS.&SYS2.SLDS,DISP=SHR",
    "//SYSPRINT DD SYSOUT=&SOUT",
    "// PEND",
};

// DL/I batch region: the BMP template with its own name and region type.
constexpr std::array<Replacement, 2> kDliBatchChanges = {{
    {1, "//DLIBATCH PROC MBR=TEMPNAME,PSB=,BUF=7,SPIE=0,TEST=0,EXCPVR=0,"},
    {6, "//         PARM=(DLI,&MBR,&PSB,&BUF,&SPIE&TEST&EXCPVR&RST,&PRLD,"},
}};

// DBB batch region: as the BMP template, without ALTID.
constexpr std::array<Replacement, 3> kDbbBatchChanges = {{
    {1, "//DBBBATCH PROC MBR=TEMPNAME,PSB=,BUF=7,SPIE=0,TEST=0,EXCPVR=0,"},
    {4, "//         IOB=,SOUT=A,RGN=512K,SYS2=,APARM=,LOCKMAX="},
    {6, "//         PARM=(DBB,&MBR,&PSB,&BUF,&SPIE&TEST&EXCPVR&RST,&PRLD,"},
}};

// The body shared by the two message processing region procedures.
constexpr std::array<std::string_view, 13> kMprBody = {
    "//{name} PROC RGN=512K,SOUT=A,CL1=001,CL2=000,CL3=000,CL4=000,",
    "//         SPIE=0,VALCK=0,TLIM=00,PCB=000,PRLD=,STIMER=,",
    "//         SOD=,DBLDL=,NBA=,OBA=,IMSID=IMS1,SWAP=,SYS2=,",
    "//         AGN=,VSFX=,VFREE=,SSM=,PREINIT=,ALTID=,PWFI=N",
    "//REGION   EXEC PGM=DFSRRC00,REGION=&RGN,",
    "//         PARM=(MSG,&CL1&CL2&CL3&CL4,&SPIE&VALCK&TLIM&PCB,",
    "//         &PRLD,&STIMER,&SOD,&DBLDL,&NBA,&OBA,&IMSID,&SWAP,",
    "//         &AGN,&VSFX,&VFREE,&SSM,&PREINIT,&ALTID,&PWFI)",
    "//STEPLIB  DD DSN=IMS.&SYS2.SDFSRESL,DISP=SHR",
    "//PROCLIB  DD DSN=IMS.&SYS2.PROCLIB,DISP=SHR",
    "//SYSUDUMP DD SYSOUT=&SOUT",
    "//SYSPRINT DD SYSOUT=&SOUT",
    "// PEND",
};

// DB2 online utility.
constexpr std::array<std::string_view, 8> kDsnuProc = {
    "//DSNUPROC PROC LIB='DSN000.SDSNLOAD',SYSTEM=DSN,UID='',UTPROC=''",
    "//DSNUPROC EXEC PGM=DSNUTILB,REGION=0M,PARM='&SYSTEM,&UID,&UTPROC'",
    "//STEPLIB  DD DSN=&LIB,DISP=SHR",
    "//SYSPRINT DD SYSOUT=*",
    "//UTPRINT  DD SYSOUT=*",
    "//SYSUDUMP DD SYSOUT=*",
    "//SYSREC   DD DUMMY",
    "// PEND",
};

// DB2 precompile, COBOL compile and link-edit.
constexpr std::array<std::string_view, 27> kDsnhIcob = {
    "//DSNHICOB PROC WSPC=500,MEM=TEMPNAME,USER=USER,",
    "//         LIB='DSN000.RUNLIB.LOAD',",
    "//         SQLLIB='DSN000.SDSNLOAD',",
    "//         COBLIB='IGY.SIGYCOMP'",
    "//PC      EXEC PGM=DSNHPC,PARM='HOST(IBMCOB),SOURCE,XREF',REGION=0M",
    "//STEPLIB  DD DSN=&SQLLIB,DISP=SHR",
    "//DBRMLIB  DD DSN=&USER..DBRMLIB.DATA(&MEM),DISP=SHR",
    "//SYSCIN   DD DSN=&&DSNHOUT,DISP=(MOD,PASS),UNIT=SYSDA,",
    "//            SPACE=(800,(&WSPC,&WSPC))",
    "//SYSLIB   DD DSN=&USER..SRCLIB.DATA,DISP=SHR",
    "//SYSPRINT DD SYSOUT=*",
    "//SYSUDUMP DD SYSOUT=*",
    "//COB     EXEC PGM=IGYCRCTL,REGION=0M,",
    "//         PARM='APOST,LIB,RENT,RES,NODYNAM,LIST,XREF',COND=(4,LT,PC)",
    "//STEPLIB  DD DSN=&COBLIB,DISP=SHR",
    "//SYSIN    DD DSN=&&DSNHOUT,DISP=(OLD,DELETE)",
    "//SYSLIN   DD DSN=&&LOADSET,DISP=(MOD,PASS),UNIT=SYSDA,",
    "//            SPACE=(800,(&WSPC,&WSPC))",
    "//SYSPRINT DD SYSOUT=*",
    "//SYSUT1   DD SPACE=(800,(&WSPC,&WSPC)),UNIT=SYSDA",
    "//LKED    EXEC PGM=IEWL,PARM='LIST,XREF',REGION=0M,COND=(4,LT,COB)",
    "//SYSLIB   DD DSN=&SQLLIB,DISP=SHR",
    "//SYSLIN   DD DSN=&&LOADSET,DISP=(OLD,DELETE)",
    "//SYSLMOD  DD DSN=&LIB(&MEM),DISP=SHR",
    "//SYSPRINT DD SYSOUT=*",
    "//SYSUT1   DD SPACE=(1024,(50,50)),UNIT=SYSDA",
    "// PEND",
};

// Enterprise COBOL compile and link-edit.
constexpr std::array<std::string_view, 16> kIgywcl = {
    "//IGYWCL   PROC LNGPRFX='IGY.V6R3M0',LIBPRFX='CEE',",
    "//         PGMLIB='&&GOSET',GOPGM=GO",
    "//COBOL   EXEC PGM=IGYCRCTL,REGION=0M",
    "//STEPLIB  DD DSN=&LNGPRFX..SIGYCOMP,DISP=SHR",
    "//SYSPRINT DD SYSOUT=*",
    "//SYSLIN   DD DSN=&&LOADSET,DISP=(MOD,PASS),UNIT=SYSDA,",
    "//            SPACE=(80,(10,10))",
    "//SYSUT1   DD UNIT=SYSDA,SPACE=(80,(10,10))",
    "//LKED    EXEC PGM=IEWBLINK,COND=(8,LT,COBOL),REGION=0M",
    "//SYSLIB   DD DSN=&LIBPRFX..SCEELKED,DISP=SHR",
    "//SYSLIN   DD DSN=&&LOADSET,DISP=(OLD,DELETE)",
    "//SYSLMOD  DD DSN=&PGMLIB(&GOPGM),DISP=(MOD,PASS),UNIT=SYSDA,",
    "//            SPACE=(1024,(50,20,1))",
    "//SYSPRINT DD SYSOUT=*",
    "//SYSUT1   DD UNIT=SYSDA,SPACE=(1024,(50,20))",
    "// PEND",
};

// Compile, link-edit and go: the IGYWCL records 2 to 14, then a GO step.
constexpr std::array<Replacement, 7> kIgywclgChanges = {{
    {1, "//IGYWCLG  PROC LNGPRFX='IGY.V6R3M0',LIBPRFX='CEE',"},
    {15, "//GO      EXEC PGM=*.LKED.SYSLMOD,COND=((8,LT,COBOL),(8,LT,LKED)),"},
    {16, "//         REGION=0M"},
    {17, "//STEPLIB  DD DSN=&LIBPRFX..SCEERUN,DISP=SHR"},
    {18, "//SYSPRINT DD SYSOUT=*"},
    {19, "//SYSOUT   DD SYSOUT=*"},
    {20, "// PEND"},
}};

// COBOL compile and link-edit (older form).
constexpr std::array<std::string_view, 13> kCobucl = {
    "//COBUCL   PROC",
    "//COB     EXEC PGM=IGYCRCTL,REGION=0M",
    "//SYSPRINT DD SYSOUT=*",
    "//SYSLIN   DD DSN=&&LOADSET,DISP=(MOD,PASS),UNIT=SYSDA,",
    "//            SPACE=(80,(10,10))",
    "//SYSUT1   DD UNIT=SYSDA,SPACE=(80,(10,10))",
    "//LKED    EXEC PGM=IEWL,REGION=0M,COND=(5,LT,COB)",
    "//SYSLIN   DD DSN=&&LOADSET,DISP=(OLD,DELETE)",
    "//SYSLMOD  DD DSN=&&GOSET(GO),DISP=(MOD,PASS),UNIT=SYSDA,",
    "//            SPACE=(1024,(50,20,1))",
    "//SYSUT1   DD UNIT=SYSDA,SPACE=(1024,(50,20))",
    "//SYSPRINT DD SYSOUT=*",
    "// PEND",
};


template <std::size_t N>
std::string join_records(const std::array<std::string_view, N>& records) {
  std::string out;
  for (std::string_view record : records) {
    out += record;
    out += '\n';
  }
  return out;
}

// `count` records: each the replacement of its number when there is one, else
// the base template's record of that number.
template <std::size_t N, std::size_t M>
std::string derive(const std::array<std::string_view, N>& base, const std::array<Replacement, M>& changes,
                   std::size_t count) {
  std::string out;
  for (std::size_t record = 1; record <= count; ++record) {
    std::string_view text = record <= N ? base[record - 1] : std::string_view();
    for (const Replacement& change : changes) {
      if (change.record == record) text = change.text;
    }
    out += text;
    out += '\n';
  }
  return out;
}

// A message region template: the body under `name`, blank-padded to eight
// characters so that PROC starts in column 12 as in the other templates.
std::string message_region(std::string_view name) {
  std::string label(name);
  label.resize(8, ' ');
  std::string out = join_records(kMprBody);
  constexpr std::string_view placeholder = "{name}";
  out.replace(out.find(placeholder), placeholder.size(), label);
  return out;
}

// The templates' names, in the order of builtin_utility_procs().
constexpr std::array<std::string_view, 10> kTemplateNames = {
    "IMSBATCH", "DLIBATCH", "DBBBATCH", "IMSMSG", "DFSMPR", "DSNUPROC", "DSNHICOB", "IGYWCL", "IGYWCLG", "COBUCL",
};
constexpr std::size_t kTemplates = kTemplateNames.size();

// A built-in template as parsed once for the process, made ready for copying.
struct SharedTemplate {
  std::shared_ptr<const Procedure> procedure;
  std::size_t copy_bytes = 0;  // what a copy takes from its arena, about
  // The procedure's steps in the order a copy meets them, each without its DD
  // statements: a copy starts from these, so that it never copies the
  // template's references to its DDs only to replace them.
  std::vector<Step> shells;
};

// Copies a template so that the copy shares nothing a caller could change
// with it (a condition's parsed tree is read-only and stays shared). The
// copy's model objects and the entries of its dictionaries come from one arena
// of its own, as a parse's do, which the last of them to go releases: a copy
// takes a few blocks, not an allocation per statement and per dictionary.
class TemplateCopier {
 public:
  explicit TemplateCopier(const SharedTemplate& shared) : arena_(shared.copy_bytes), shells_(shared.shells) {}

  std::shared_ptr<Procedure> procedure(const Procedure& proc) {
    auto copy = make<Procedure>();
    copy->name = proc.name;
    copy->parameters = proc.parameters;
    copy->steps = items(proc.steps);
    copy->line_number = proc.line_number;
    copy->is_external = proc.is_external;
    return copy;
  }

  /// What a copy of `proc` takes from its arena, about.
  static std::size_t bytes_of(const Procedure& proc) { return object_bytes(proc) + items_bytes(proc.steps); }

  /// Appends to `out` the steps of `items` as a copy meets them, without
  /// their DD statements.
  static void add_shells(const std::vector<StepItem>& items, std::vector<Step>& out) {
    for (const StepItem& item : items) {
      if (const auto* step = std::get_if<std::shared_ptr<Step>>(&item)) {
        if (!*step) continue;
        out.push_back(**step);
        out.back().dd_statements.clear();
        out.back().dd_overrides.clear();
      } else if (const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(item)) {
        add_shells(block->then_steps, out);
        add_shells(block->else_steps, out);
      }
    }
  }

 private:
  // What the copy of an object takes: the object with its shared_ptr's
  // control block, and the entries of its dictionary with their header.
  template <typename T>
  static std::size_t object_bytes(const T& object) {
    constexpr std::size_t kHeaders = 64;
    constexpr std::size_t kEntry = sizeof(std::pair<detail::MapKey, ParamValue>);
    return sizeof(T) + kHeaders + object.parameters.size() * kEntry;
  }
  static std::size_t items_bytes(const std::vector<StepItem>& items) {
    std::size_t bytes = 0;
    for (const StepItem& item : items) {
      if (const auto* step = std::get_if<std::shared_ptr<Step>>(&item)) {
        if (!*step) continue;
        bytes += object_bytes(**step);
        for (const auto& each : (*step)->dd_statements) bytes += each ? object_bytes(*each) : 0;
        for (const auto [key, each] : (*step)->dd_overrides) bytes += each ? object_bytes(*each) : 0;
      } else if (const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(item)) {
        bytes += sizeof(ConditionalBlock) + items_bytes(block->then_steps) + items_bytes(block->else_steps);
      }
    }
    return bytes;
  }

  template <typename T, typename... From>
  std::shared_ptr<T> make(const From&... from) {
    return std::allocate_shared<T>(detail::ArenaAllocator<T>(arena_.get()), from...);
  }

  std::shared_ptr<DDStatement> dd(const DDStatement& from) {
    auto copy = make<DDStatement>(from);
    for (auto& ref : copy->output_refs) {
      if (ref) ref = make<OutputStatement>(*ref);
    }
    return copy;
  }

  std::shared_ptr<Step> step(const Step& from) {
    auto copy = make<Step>(shells_[next_shell_++]);
    copy->dd_statements.reserve(from.dd_statements.size());
    for (const auto& each : from.dd_statements) copy->dd_statements.push_back(each ? dd(*each) : nullptr);
    for (const auto [key, each] : from.dd_overrides) copy->dd_overrides.set(key, each ? dd(*each) : nullptr);
    return copy;
  }

  std::vector<StepItem> items(const std::vector<StepItem>& from) {
    std::vector<StepItem> out;
    out.reserve(from.size());
    for (const StepItem& item : from) {
      if (const auto* each = std::get_if<std::shared_ptr<Step>>(&item)) {
        out.emplace_back(*each ? step(**each) : nullptr);
      } else if (const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(item)) {
        auto copy = make<ConditionalBlock>(*block);
        copy->then_steps = items(block->then_steps);
        copy->else_steps = items(block->else_steps);
        out.emplace_back(std::move(copy));
      } else {
        out.emplace_back(item);
      }
    }
    return out;
  }

  detail::ArenaOwner arena_;
  detail::MapArenaScope maps_{&arena_.get()};
  const std::vector<Step>& shells_;
  std::size_t next_shell_ = 0;
};

// The place of the template `name` (in any case) in builtin_utility_procs()
// and its name there, or kTemplates.
std::pair<std::size_t, std::string_view> template_index(std::string_view name) {
  for (std::size_t index = 0; index < kTemplates; ++index) {
    if (text::iequals(kTemplateNames[index], name)) return {index, kTemplateNames[index]};
  }
  return {kTemplates, {}};
}

// The template at `index` (named `name`) as parsed once for the process, on
// its first lookup from any loader; null for a template that does not parse.
// The procedure is never changed: it goes as it is only to callers that read
// it, and as a copy to every other. One loader parses them all, under a lock
// (a loader is for one caller at a time), which a template that called
// another template would take again on its own thread; that loader lives as
// long as the program and keeps what it parsed, so a template once parsed is
// read after without a lock.
const SharedTemplate* shared_template(std::size_t index, std::string_view name) {
  // Never destroyed: a copy may be under way on another thread at exit.
  static auto* const prepared = new std::array<SharedTemplate, kTemplates>;
  static std::array<std::atomic<bool>, kTemplates> ready{};
  if (ready[index].load(std::memory_order_acquire)) return &(*prepared)[index];
  static std::recursive_mutex mutex;
  static DictProcedureLoader* const loader = new DictProcedureLoader(builtin_utility_procs());
  const std::lock_guard lock(mutex);
  if (ready[index].load(std::memory_order_relaxed)) return &(*prepared)[index];
  std::shared_ptr<const Procedure> proc = loader->load_procedure(name);
  if (proc == nullptr) return nullptr;
  SharedTemplate& shared = (*prepared)[index];
  shared.procedure = std::move(proc);
  const Procedure& parsed = *shared.procedure;
  shared.copy_bytes = TemplateCopier::bytes_of(parsed);
  {
    // The shells live as long as the program: their dictionaries take the
    // heap, not the arena of a parse that happens to run on this thread.
    const detail::MapArenaScope heap(nullptr);
    TemplateCopier::add_shells(parsed.steps, shared.shells);
  }
  ready[index].store(true, std::memory_order_release);
  return &shared;
}

// Serves the templates: each lookup of a template this loader has not given
// yet copies the one parsed for the process, so that a caller that changes
// its procedure changes no other caller's; a caller that only reads gets the
// one parsed for the process.
class BuiltinProcedureLoader : public ProcedureLoader {
 public:
  using ProcedureLoader::load_procedure;
  std::shared_ptr<Procedure> load_procedure(std::string_view name, LibraryList /*libraries*/) override {
    const auto [index, key] = template_index(name);
    if (index == kTemplates) return nullptr;
    // The first lookup of a name makes the copy; one on another thread
    // meanwhile waits for it. Cheaper than a lock, which every copy would pay.
    std::atomic<Slot>& slot = slots_[index];
    for (Slot seen = slot.load(std::memory_order_acquire); seen != Slot::kMade;
         seen = slot.load(std::memory_order_acquire)) {
      if (seen == Slot::kMaking) {
        slot.wait(Slot::kMaking, std::memory_order_acquire);
      } else if (slot.compare_exchange_weak(seen, Slot::kMaking, std::memory_order_acquire)) {
        try {
          if (const SharedTemplate* shared = shared_template(index, key)) {
            copies_[index] = TemplateCopier(*shared).procedure(*shared->procedure);
          }
        } catch (...) {
          slot.store(Slot::kEmpty, std::memory_order_release);
          slot.notify_all();
          throw;
        }
        slot.store(Slot::kMade, std::memory_order_release);
        slot.notify_all();
      }
    }
    return copies_[index];
  }

  std::shared_ptr<const Procedure> read_procedure(std::string_view name, LibraryList /*libraries*/) override {
    const auto [index, key] = template_index(name);
    if (index == kTemplates) return nullptr;
    const SharedTemplate* shared = shared_template(index, key);
    return shared ? shared->procedure : nullptr;
  }

 private:
  enum class Slot : unsigned char { kEmpty, kMaking, kMade };
  std::array<std::atomic<Slot>, kTemplates> slots_{};  // threads may share a chain
  std::array<std::shared_ptr<Procedure>, kTemplates> copies_;
};

}  // namespace

const OrderedMap<std::string>& builtin_utility_procs() {
  const auto name = [](std::size_t index) { return std::string(kTemplateNames[index]); };
  static const OrderedMap<std::string> procs = {
      {name(0), join_records(kImsBatch)},
      {name(1), derive(kImsBatch, kDliBatchChanges, kImsBatch.size())},
      {name(2), derive(kImsBatch, kDbbBatchChanges, kImsBatch.size())},
      {name(3), message_region(kTemplateNames[3])},
      {name(4), message_region(kTemplateNames[4])},
      {name(5), join_records(kDsnuProc)},
      {name(6), join_records(kDsnhIcob)},
      {name(7), join_records(kIgywcl)},
      {name(8), derive(kIgywcl, kIgywclgChanges, 20)},
      {name(9), join_records(kCobucl)},
  };
  return procs;
}

std::shared_ptr<ProcedureLoader> create_builtin_proc_loader() { return std::make_shared<BuiltinProcedureLoader>(); }

}  // namespace corvane
