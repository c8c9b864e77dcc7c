// The common keys of the job model's dictionaries, shared by every map.
#include "corvane/base/ordered_map.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corvane/base/utils.hpp"

namespace corvane::detail {
namespace {

// The keyword operands of the JOB, EXEC, DD, OUTPUT, JCLLIB, INCLUDE and
// EXPORT statements, and the keys the statement parser sets itself: shared
// from the start, whatever else the program meets.
constexpr std::string_view kKeywords[] = {
    // The parser's own keys.
    "*", "DATA", "_raw", "_statement_type",
    // JOB
    "ADDRSPC", "BYTES", "CARDS", "CCSID", "CLASS", "COND", "DSENQSHR", "EMAIL", "GROUP", "JESLOG", "JOBRC",
    "LINES", "MEMLIMIT", "MSGCLASS", "MSGLEVEL", "NOTIFY", "PAGES", "PASSWORD", "PERFORM", "PRTY", "RD",
    "REGION", "REGIONX", "RESTART", "SCHENV", "SECLABEL", "SYSAFF", "SYSTEM", "TIME", "TYPRUN", "UJOBCORR",
    "USER",
    // EXEC
    "PGM", "PROC", "ACCT", "DYNAMNBR", "PARM", "PARMDD", "RLSTMOUT", "TVSMSG", "TVSAMCOM",
    // DD
    "ACCODE", "AMP", "AVGREC", "BLKSIZE", "BLKSZLIM", "BUFNO", "BURST", "CHARS", "CHKPT", "CNTL", "COPIES",
    "DATACLAS", "DCB", "DDNAME", "DEN", "DEST", "DISP", "DLM", "DSID", "DSKEYLBL", "DSN", "DSNAME", "DSNTYPE",
    "DSORG", "EATTR", "EXPDT", "FCB", "FILEDATA", "FLASH", "FREE", "FREEVOL", "GDGORDER", "HOLD", "KEYLABL1",
    "KEYLABL2", "KEYENCD1", "KEYENCD2", "KEYLEN", "KEYOFF", "LABEL", "LGSTREAM", "LIKE", "LRECL", "MAXGENS",
    "MGMTCLAS", "MODIFY", "NCP", "OPTCD", "OUTLIM", "OUTPUT", "PATH", "PATHDISP", "PATHMODE", "PATHOPTS",
    "PROTECT", "QNAME", "RECFM", "RECORG", "REFDD", "RETPD", "RLS", "ROACCESS", "SECMODEL", "SEGMENT", "SPACE",
    "SPIN", "STORCLAS", "SUBSYS", "SYMBOLS", "SYMLIST", "SYSOUT", "TERM", "UCS", "UNIT", "VOL", "VOLUME",
    // OUTPUT
    "ADDRESS", "BUILDING", "CKPTLINE", "CKPTPAGE", "CKPTSEC", "COLORMAP", "COMPACT", "COMSETUP", "CONTROL",
    "DATACK", "DEFAULT", "DEPT", "DPAGELBL", "DUPLEX", "FORMDEF", "FORMLEN", "FORMS", "FSSDATA", "GROUPID",
    "INDEX", "INTRAY", "JESDS", "LINDEX", "LINECT", "MAILBCC", "MAILCC", "MAILFILE", "MAILFROM", "MAILTO",
    "NAME", "NOTIFY", "OFFSETXB", "OFFSETXF", "OFFSETYB", "OFFSETYF", "OUTBIN", "OUTDISP", "OVERLAYB",
    "OVERLAYF", "OVFL", "PAGEDEF", "PIMSG", "PORTNO", "PRMODE", "PRTATTRS", "PRTERROR", "PRTOPTNS", "PRTQUEUE",
    "PRTSQUEUE", "REPLYTO", "RESFMT", "RETAINF", "RETAINS", "RETRYL", "RETRYT", "ROOM", "SYSAREA", "THRESHLD",
    "TITLE", "TRC", "USERDATA", "USERLIB", "WRITER",
    // JCLLIB, INCLUDE
    "ORDER", "MEMBER",
};

// Enough slots that a probe rarely meets another key: the table is a quarter full.
constexpr std::size_t kSlots = 1024;
constexpr std::size_t kPositionalKeys = 32;  // _pos0 .. _pos31
constexpr std::size_t kMaxLength = 16;       // no shared key is longer

// The first eight bytes of a key, zero-padded: with the length, they tell
// most keys apart without a comparison of strings.
inline std::uint64_t head_of(std::string_view key) noexcept {
  std::uint64_t head = 0;
  std::memcpy(&head, key.data(), std::min<std::size_t>(key.size(), sizeof head));
  return head;
}

// Looked up for every key a map stores: the head and the length spread the
// listed keys well enough.
inline std::size_t hash_of(std::uint64_t head, std::size_t size) noexcept {
  return static_cast<std::size_t>(((head ^ size) * 0x9E3779B97F4A7C15ULL) >> 40);
}

inline std::size_t slot_of(std::uint64_t head, std::size_t size) noexcept {
  return hash_of(head, size) & (kSlots - 1);
}

struct Slot {
  std::uint64_t head = 0;
  std::size_t size = 0;
  const std::string* key = nullptr;
};

struct Table {
  std::vector<std::string> keys;  // reserved once: the slots point into it
  std::array<Slot, kSlots> slots{};

  std::array<const std::string*, kPositionalKeys> positional{};

  Table() {
    keys.reserve(std::size(kKeywords) + kPositionalKeys);
    for (const std::string_view k : kKeywords) add(std::string(k));
    for (std::size_t i = 0; i < kPositionalKeys; ++i) positional[i] = add(positional_key(i));
  }

  const std::string* add(std::string key) {
    const std::uint64_t head = head_of(key);
    std::size_t slot = slot_of(head, key.size());
    while (slots[slot].key != nullptr) {
      if (*slots[slot].key == key) return slots[slot].key;  // listed twice
      slot = (slot + 1) & (kSlots - 1);
    }
    keys.push_back(std::move(key));
    slots[slot] = Slot{head, keys.back().size(), &keys.back()};
    return &keys.back();
  }
};

// Never destroyed: a map that outlives the others at exit still reads its keys.
const Table& table() {
  static const Table* const instance = new Table;
  return *instance;
}

// Keys that the list lacks but a job repeats (the names of its symbols and of
// its procedures' parameters) are learned as they are met, up to a bound, and
// kept for the life of the program. A slot is filled once and never changed,
// so threads read the table without a lock; past the bound a new key is the
// entry's own, as a longer one is.
constexpr std::size_t kLearnedSlots = 4096;
constexpr std::size_t kMaxLearned = kLearnedSlots / 2;  // a probe always ends at an empty slot

struct LearnedKeys {
  std::array<std::atomic<const std::string*>, kLearnedSlots> slots{};
  std::atomic<std::size_t> count{0};
};

const std::string* learned_key(std::string_view key, std::uint64_t head) {
  static LearnedKeys* const table = new LearnedKeys;  // never destroyed, as the list
  for (std::size_t slot = hash_of(head, key.size()) & (kLearnedSlots - 1);; slot = (slot + 1) & (kLearnedSlots - 1)) {
    const std::string* k = table->slots[slot].load(std::memory_order_acquire);
    if (k == nullptr) {
      if (table->count.load(std::memory_order_relaxed) >= kMaxLearned) return nullptr;
      auto fresh = std::make_unique<std::string>(key);
      if (table->slots[slot].compare_exchange_strong(k, fresh.get(), std::memory_order_acq_rel,
                                                     std::memory_order_acquire)) {
        table->count.fetch_add(1, std::memory_order_relaxed);
        return fresh.release();
      }
      // Another thread filled the slot first: `k` is its key.
    }
    if (*k == key) return k;
  }
}

}  // namespace

const std::string* common_map_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxLength) return nullptr;
  const Table& listed = table();
  const std::uint64_t head = head_of(key);
  for (std::size_t slot = slot_of(head, key.size());; slot = (slot + 1) & (kSlots - 1)) {
    const Slot& s = listed.slots[slot];
    if (s.key == nullptr) return learned_key(key, head);
    if (s.head == head && s.size == key.size() &&
        (key.size() <= sizeof head || std::memcmp(s.key->data() + sizeof head, key.data() + sizeof head,
                                                  key.size() - sizeof head) == 0)) {
      return s.key;
    }
  }
}

const std::string* common_positional_key(std::size_t index) {
  if (index < kPositionalKeys) return table().positional[index];
  return common_map_key(positional_key(index));
}

}  // namespace corvane::detail
