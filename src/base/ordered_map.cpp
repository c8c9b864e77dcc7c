// The common keys of the job model's dictionaries, shared by every map.
#include "corvane/base/ordered_map.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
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

static_assert(std::all_of(std::begin(kKeywords), std::end(kKeywords),
                          [](std::string_view k) { return !k.empty() && k.size() <= kMaxLength; }));

// The bytes of a key of 1 to kMaxLength bytes as two numbers, zero-padded
// past its end: with the length, they tell keys apart without a comparison of
// strings.
struct Words {
  std::uint64_t head = 0;  // bytes 0..7
  std::uint64_t tail = 0;  // bytes 8..15
};

inline Words words_of(std::string_view key) noexcept {
  const char* p = key.data();
  const std::size_t n = key.size();
  Words w;
  if constexpr (std::endian::native != std::endian::little) {
    char bytes[2 * sizeof(std::uint64_t)] = {};
    std::memcpy(bytes, p, n);
    std::memcpy(&w.head, bytes, sizeof w.head);
    std::memcpy(&w.tail, bytes + sizeof w.head, sizeof w.tail);
  } else if (n > 8) {
    // The last eight bytes, shifted down past those the head holds already.
    std::memcpy(&w.head, p, 8);
    std::memcpy(&w.tail, p + n - 8, 8);
    w.tail >>= 8 * (16 - n);
  } else if (n >= 4) {
    // Two loads of four bytes that overlap where n < 8: the bytes they share
    // are the same in both, so or-ing them gives each byte in its place, as a
    // copy of n bytes would, without a copy of variable length.
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    w.head = low | (static_cast<std::uint64_t>(high) << (8 * (n - 4)));
  } else {
    // The first, middle and last byte cover a key of up to three.
    const auto byte = [p](std::size_t i) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    };
    w.head = byte(0) | byte(n / 2) | byte(n - 1);
  }
  return w;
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
  Words words;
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
    const Words words = words_of(key);
    std::size_t slot = slot_of(words.head, key.size());
    while (slots[slot].key != nullptr) {
      if (*slots[slot].key == key) return slots[slot].key;  // listed twice
      slot = (slot + 1) & (kSlots - 1);
    }
    keys.push_back(std::move(key));
    slots[slot] = Slot{words, keys.back().size(), &keys.back()};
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

// Out of line: most keys are listed, and their search keeps to few registers.
[[gnu::noinline]] const std::string* learned_key(std::string_view key, std::uint64_t head) {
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

// The shared string of `key` (1 to kMaxLength bytes) in `listed`, else a
// learned one. Every test is of numbers, with no call on the way: the search
// of a listed key, which most keys are, keeps to a few registers.
inline const std::string* search(const Table& listed, std::string_view key) {
  const Words words = words_of(key);
  for (std::size_t slot = slot_of(words.head, key.size());; slot = (slot + 1) & (kSlots - 1)) {
    const Slot& s = listed.slots[slot];
    if (s.key == nullptr) return learned_key(key, words.head);
    if (s.words.head == words.head && s.words.tail == words.tail && s.size == key.size()) return s.key;
  }
}

// The table once it is built: one load on the way of every key, where a
// function's static would add the code that builds it.
std::atomic<const Table*> built_table{nullptr};

[[gnu::noinline]] const std::string* search_first(std::string_view key) {
  const Table& listed = table();
  built_table.store(&listed, std::memory_order_release);
  return search(listed, key);
}

}  // namespace

const std::string* common_map_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxLength) return nullptr;
  const Table* listed = built_table.load(std::memory_order_acquire);
  if (listed == nullptr) [[unlikely]] return search_first(key);
  return search(*listed, key);
}

const std::string* common_positional_key(std::size_t index) {
  if (index < kPositionalKeys) return table().positional[index];
  return common_map_key(positional_key(index));
}

KeyIndex::Slot* KeyIndex::allocate(std::uint32_t slots) {
  Slot* block = new Slot[std::size_t{slots} + 1]();
  block[0] = Slot{0, slots - 1};
  return block;
}

KeyIndex::Slot* KeyIndex::clone(const Slot* block) {
  const std::size_t size = std::size_t{block[0].hash} + 2;
  Slot* copy = new Slot[size];
  std::memcpy(copy, block, size * sizeof(Slot));
  return copy;
}

void KeyIndex::place(std::uint32_t position_plus_one, std::uint32_t hash) noexcept {
  const std::uint32_t mask = block_[0].hash;
  std::uint32_t i = hash & mask;
  while (block_[i + 1].position != 0) i = (i + 1) & mask;
  block_[i + 1] = Slot{position_plus_one, hash};
  ++block_[0].position;
}

void KeyIndex::grow_to(std::uint32_t slots) {
  Slot* const old = std::exchange(block_, allocate(slots));
  if (old == nullptr) return;
  for (std::uint32_t i = 1; i <= old[0].hash + 1; ++i) {
    if (old[i].position != 0) place(old[i].position, old[i].hash);
  }
  delete[] old;
}

void KeyIndex::reserve(std::size_t n) {
  // At most half full, so that a probe soon meets an empty slot.
  constexpr std::size_t kMaxSlots = std::size_t{1} << 31;
  if (n > kMaxSlots / 2) throw std::length_error("OrderedMap: too many keys");
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(2 * n, 16));
  if (block_ == nullptr || slots > std::size_t{block_[0].hash} + 1) grow_to(static_cast<std::uint32_t>(slots));
}

void KeyIndex::insert(std::size_t position, std::uint32_t hash) {
  const std::size_t count = block_ != nullptr ? block_[0].position : 0;
  if (block_ == nullptr || 2 * (count + 1) > std::size_t{block_[0].hash} + 1) reserve(2 * (count + 1));
  place(static_cast<std::uint32_t>(position + 1), hash);
}

void KeyIndex::erase(std::size_t position, std::uint32_t hash) {
  const std::uint32_t mask = block_[0].hash;
  const auto target = static_cast<std::uint32_t>(position + 1);
  std::uint32_t hole = hash & mask;
  while (block_[hole + 1].position != target) hole = (hole + 1) & mask;
  // Moves back each later slot of the run whose home is not between the hole
  // and itself, so that every probe still reaches its slot.
  for (std::uint32_t i = (hole + 1) & mask; block_[i + 1].position != 0; i = (i + 1) & mask) {
    const std::uint32_t home = block_[i + 1].hash & mask;
    if (((i - home) & mask) >= ((i - hole) & mask)) {
      block_[hole + 1] = block_[i + 1];
      hole = i;
    }
  }
  block_[hole + 1] = Slot{0, 0};
  --block_[0].position;
  for (std::uint32_t i = 1; i <= mask + 1; ++i) {
    if (block_[i].position > target) --block_[i].position;
  }
}

}  // namespace corvane::detail
