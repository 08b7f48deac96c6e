#include "search/tt.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <pthread.h>
#ifdef __linux__
#include <link.h>
#endif
#include <sys/mman.h>
#include <unistd.h>
#define VELKARO_TT_MMAP 1
#endif

namespace {

constexpr size_t MB = size_t(1) << 20;
constexpr uint64_t ENTRIES_PER_PAGE = 256;  // one 4 KB page of the table, one word of written bits

// Used only when not even a 1 MB table can be had, so that the engine always has a table.
alignas(64) TransEntry emergency_table[4096];
uint64_t emergency_written[4096 / ENTRIES_PER_PAGE];
uint64_t emergency_written_pages[1];
size_t mapped_bytes = 0;  // size of the mapping (table and written bits), 0 for none or the emergency table

// What the stores have written, so that a clear zeroes only that: a table fresh from the system
// is never written over with zeroes, and a short search costs a short clear.
// With one search thread each store sets its bucket's bit in `written` (one word per page).
// While helper threads store too, a shared bit per bucket would be a cache line the threads take
// from each other at every store, so each store sets its page's bit in `written_pages` instead:
// those bits are all set early in a search, after which the threads only read them.
uint64_t* written = nullptr;        // tt_entries / 256 words, after the table in the same block
uint64_t* written_pages = nullptr;  // one bit per word of `written`, after it

// Words of the page bits of a table of `entries`.
constexpr uint64_t page_words(uint64_t entries) { return (entries / ENTRIES_PER_PAGE + 63) / 64; }
// Bytes of both kinds of written bits of a table of `entries`.
constexpr size_t written_bytes(uint64_t entries) {
    return (entries / ENTRIES_PER_PAGE + page_words(entries)) * sizeof(uint64_t);
}

// Threads for work spread over the table (faulting its pages in, a clear): one per 128 MB, at
// least one and at most eight, and never more than the machine has.
unsigned worker_count(size_t bytes) {
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::clamp<size_t>(bytes / (128 * MB), 1, std::min<size_t>(8, hardware)));
}

// A thread for work on the table, with a small stack: the work needs little, and the C library
// keeps the stacks of ended threads for reuse, which would otherwise stay mapped at 8 MB each.
class Worker {
public:
    // Starts work on a new thread; false when the system refuses one.
    bool start(std::function<void()> work) {
        work_ = std::make_unique<std::function<void()>>(std::move(work));
#ifdef VELKARO_TT_MMAP
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        if (const size_t bytes = stack_bytes()) pthread_attr_setstacksize(&attr, bytes);
        started_ = pthread_create(&id_, &attr, run, work_.get()) == 0;
        pthread_attr_destroy(&attr);
#else
        try {
            thread_ = std::thread(*work_);
            started_ = true;
        } catch (const std::system_error&) {
        }
#endif
        return started_;
    }
    void join() {
        if (!started_) return;
#ifdef VELKARO_TT_MMAP
        pthread_join(id_, nullptr);
#else
        thread_.join();
#endif
        started_ = false;
    }

private:
#ifdef VELKARO_TT_MMAP
    // 256 KB above the thread-local storage, which the C library places on the stack; 0 (the
    // default size) when that storage cannot be measured.
    static size_t stack_bytes() {
#ifdef __linux__
        static const size_t bytes = [] {
            size_t tls = 0;
            dl_iterate_phdr(
                [](dl_phdr_info* info, size_t, void* sum) {
                    for (int i = 0; i < info->dlpi_phnum; ++i)
                        if (info->dlpi_phdr[i].p_type == PT_TLS) *static_cast<size_t*>(sum) += info->dlpi_phdr[i].p_memsz;
                    return 0;
                },
                &tls);
            return (tls + 256 * 1024 + 4095) & ~size_t(4095);
        }();
        return bytes;
#else
        return 0;
#endif
    }
    static void* run(void* work) {
        (*static_cast<std::function<void()>*>(work))();
        return nullptr;
    }
    pthread_t id_{};
#else
    std::thread thread_;
#endif
    std::unique_ptr<std::function<void()>> work_;
    bool started_ = false;
};

// Runs work(i) for i in 0..n-1, on n - 1 workers and the caller; the threads the system
// refuses leave their share to the caller.
template <class Work>
void run_spread(unsigned n, const Work& work) {
    std::vector<Worker> workers(n);
    for (unsigned i = 1; i < n; ++i)
        if (!workers[i].start([&work, i] { work(i); })) work(i);
    work(0);
    for (Worker& w : workers) w.join();
}

// Faulting the pages in ahead of the search. A fresh table is mapped on demand: left alone,
// the first searches after start-up or a resize would pay a page fault for every page they
// touch, on their own clock (seconds for a table of gigabytes). Background threads take the
// pages right after the mapping is made. They only ask the kernel to populate the mapping
// (MADV_POPULATE_WRITE) and never write the table, so a search that starts meanwhile sees the
// same zeroed table either way, only faster once the pages are in.
struct PageFaulter {
    std::vector<Worker> workers;
    std::atomic<bool> stop{false};

    // Joins the workers; with `abandon` they leave after their current chunk.
    void finish(bool abandon) {
        if (abandon) stop.store(true, std::memory_order_relaxed);
        for (Worker& w : workers) w.join();
        workers.clear();
        stop.store(false, std::memory_order_relaxed);
    }
    ~PageFaulter() { finish(true); }
};
PageFaulter faulter;

#if defined(VELKARO_TT_MMAP) && defined(__linux__) && defined(MADV_POPULATE_WRITE)
// The memory the system can still give without swapping or ending a process, and all of it,
// in bytes; 0 when unknown.
struct MemoryState {
    size_t available = 0, total = 0;
};
// Read with plain system calls: a thread that allocates gets an arena of its own from the C
// library, which stays mapped after the thread ends.
MemoryState memory_state() {
    MemoryState m;
    const int fd = open("/proc/meminfo", O_RDONLY);
    if (fd < 0) return m;
    char text[4096];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return m;
    text[n] = 0;
    auto field = [&](const char* name) -> size_t {
        const char* p = std::strstr(text, name);
        return p ? size_t(std::strtoull(p + std::strlen(name), nullptr, 10)) * 1024 : 0;
    };
    m.total = field("MemTotal:");
    m.available = field("MemAvailable:");
    return m;
}
// Room left to fault in one more chunk: the faulting never takes the system's last memory
// (other processes, or several engines at once), the search then touches what it needs.
bool room_for(size_t bytes) {
    const MemoryState m = memory_state();
    if (m.total == 0) return true;
    return m.available > bytes + std::max(m.total / 16, 512 * MB);
}

// Populates [begin, end) of the mapping in chunks, checking for a stop and for memory
// between chunks.
void fault_range(char* begin, char* end) {
    constexpr size_t CHUNK = 8 * MB;
    for (char* p = begin; p < end; p += CHUNK) {
        const size_t n = std::min<size_t>(CHUNK, size_t(end - p));
        if (faulter.stop.load(std::memory_order_relaxed) || !room_for(n)) return;
        if (madvise(p, n, MADV_POPULATE_WRITE) != 0) return;  // an older kernel, or no memory
    }
}

void start_faulting() {
    char* const base = reinterpret_cast<char*>(trans_table);
    const size_t table_bytes = tt_entries * sizeof(TransEntry), all_bytes = mapped_bytes;
    const unsigned n = worker_count(all_bytes);
    const size_t share = (table_bytes / n + 4095) & ~size_t(4095);
    faulter.workers.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        char* const begin = base + std::min(table_bytes, i * share);
        char* const end = base + std::min(table_bytes, (i + 1) * share);
        // Without a thread the search faults that share in itself.
        faulter.workers[i].start([=] {
            // The written bits first: every store of a search touches them.
            if (i == 0) fault_range(base + table_bytes, base + all_bytes);
            fault_range(begin, end);
        });
    }
}
#else
void start_faulting() {}
#endif

void release_table() {
    faulter.finish(true);
    if (trans_table && mapped_bytes) {
#ifdef VELKARO_TT_MMAP
        munmap(trans_table, mapped_bytes);
#else
        std::free(trans_table);
#endif
    }
    trans_table = nullptr;
    written = nullptr;
    written_pages = nullptr;
    mapped_bytes = 0;
}

// A zeroed, 64-byte aligned block, or nullptr.
TransEntry* allocate_zeroed(size_t bytes) {
#ifdef VELKARO_TT_MMAP
    // Fresh anonymous pages read as zero.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<TransEntry*>(p);
#else
    void* p = std::aligned_alloc(64, bytes);
    if (p) std::memset(p, 0, bytes);
    return static_cast<TransEntry*>(p);
#endif
}

// key's bucket, marked as written for the next clear: by its own bit with one search thread,
// by its page's bit while helper threads store too. The page bit is set by an atomic OR, since
// a mark lost to another thread's store of the same word would leave its page uncleared, and
// only when it is not set yet, so that a set bit's cache line is only ever read.
inline TransEntry* written_bucket(uint64_t key) {
    const uint32_t index = uint32_t(key) & tt_mask;
    const uint32_t page = index / ENTRIES_PER_PAGE;
    if (!tt_shared) {
        written[page] |= uint64_t(1) << ((index >> 2) & 63);
    } else {
        std::atomic_ref<uint64_t> word(written_pages[page / 64]);
        const uint64_t bit = uint64_t(1) << (page & 63);
        if (!(word.load(std::memory_order_relaxed) & bit)) word.fetch_or(bit, std::memory_order_relaxed);
    }
    return trans_table + index;
}

// Zeroes what the stores marked in pages [first, last): whole pages marked while the table was
// shared, single buckets otherwise, and the marks themselves. The pages stay mapped.
void zero_pages(uint64_t first, uint64_t last) {
    for (uint64_t page = first; page < last; ++page) {
        uint64_t& pages = written_pages[page / 64];
        const uint64_t page_bit = uint64_t(1) << (page & 63);
        TransEntry* const entries = trans_table + page * ENTRIES_PER_PAGE;
        if (pages & page_bit) {
            std::memset(entries, 0, ENTRIES_PER_PAGE * sizeof(TransEntry));
            pages &= ~page_bit;
        } else {
            uint64_t bits = written[page];
            while (bits) std::memset(entries + 4 * pop_lsb(bits), 0, TT_BUCKET_SIZE * sizeof(TransEntry));
        }
        written[page] = 0;
    }
}

void zero_table() {
    const uint64_t pages = tt_entries / ENTRIES_PER_PAGE;
    // A large table may be nearly all marked after a game: spread its clear over threads, in
    // ranges of whole words of page bits, so that no two threads write one word.
    const unsigned n = worker_count(pages * 4096);
    if (n == 1) return zero_pages(0, pages);
    const uint64_t share = (pages / n + 63) & ~uint64_t(63);
    run_spread(n, [=](unsigned i) { zero_pages(std::min(pages, i * share), std::min(pages, (i + 1) * share)); });
}

// Replacement value: the slot written in the previous search ranks highest, one written in
// this search lowest; among equals the shallower slot goes first.
inline unsigned replace_value(unsigned age, unsigned depth) {
    return ((age - tt_age) & 255) * 256 + 256 - depth;
}
inline unsigned deeper(const TransEntry& e) {
    return e.depth_upper > e.depth_lower ? e.depth_upper : e.depth_lower;
}

// The four in-place rules of the bound stores.
enum BoundStore { LOWER, LOWER_ALL, UPPER, UPPER_CUT };

template <BoundStore Kind>
inline bool updates_in_place(const TransEntry& e, unsigned depth) {
    if constexpr (Kind == LOWER) return !(e.flags & TT_EXACT) && e.depth_lower <= depth;
    if constexpr (Kind == LOWER_ALL)
        return (e.depth_lower == 0 || (e.flags & TT_LOWER_FROM_ALL)) && e.depth_lower <= depth;
    if constexpr (Kind == UPPER) return !(e.flags & TT_EXACT) && e.depth_upper <= depth;
    if constexpr (Kind == UPPER_CUT)
        return (e.depth_upper == 0 || (e.flags & TT_UPPER_FROM_CUT)) && e.depth_upper <= depth;
    return false;
}

template <BoundStore Kind>
void store_bound(uint64_t key, Move move, int depth, int score) {
    constexpr bool lower = Kind == LOWER || Kind == LOWER_ALL;
    constexpr uint8_t marker = Kind == LOWER_ALL ? TT_LOWER_FROM_ALL : Kind == UPPER_CUT ? TT_UPPER_FROM_CUT : 0;
    const uint32_t lock = tt_lock(key);
    const unsigned d = unsigned(depth) & 255;
    const uint16_t m = uint16_t(move & 0x7FFF);
    score = score_to_table(score, search_ply());
    TransEntry* bucket = written_bucket(key);
    TransEntry* victim = bucket;
    unsigned best = 0;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
        TransEntry& e = bucket[i];
        if (e.lock == lock && updates_in_place<Kind>(e, d)) {
            if constexpr (lower) {
                e.depth_lower = uint8_t(d), e.move = m, e.score_lower = int16_t(score);
                // A plain store clears the all-node marker; the all-node store sets it.
                e.flags = uint8_t((marker ? e.flags : (e.flags & ~TT_LOWER_FROM_ALL)) | TT_LOWER | marker);
            } else {
                e.depth_upper = uint8_t(d), e.score_upper = int16_t(score);
                e.flags = uint8_t((marker ? e.flags : (e.flags & ~TT_UPPER_FROM_CUT)) | TT_UPPER | marker);
            }
            e.age = uint8_t(tt_age);
            return;
        }
        unsigned v = replace_value(e.age, deeper(e));
        if (v > best) best = v, victim = &e;
    }
    TransEntry& e = *victim;
    e.lock = lock;
    e.age = uint8_t(tt_age);
    if constexpr (lower) {
        e.depth_lower = uint8_t(d), e.move = m, e.score_lower = int16_t(score);
        e.depth_upper = 0, e.score_upper = 0;
        e.flags = uint8_t(TT_LOWER | marker);
    } else {
        e.depth_upper = uint8_t(d), e.score_upper = int16_t(score);
        e.depth_lower = 0, e.move = 0, e.score_lower = 0;
        e.flags = uint8_t(TT_UPPER | marker);
    }
}

}  // namespace

void set_hash_size(int megabytes) {
    uint64_t mb = megabytes < 1 ? 1 : uint64_t(megabytes);
    uint64_t entries = tt_entries_for(mb);
    release_table();
    // Halve the request until the memory can be had.
    while (entries >= tt_entries_for(1)) {
        const size_t bytes = entries * sizeof(TransEntry) + written_bytes(entries);
        if (TransEntry* t = allocate_zeroed(bytes)) {
            trans_table = t;
            written = reinterpret_cast<uint64_t*>(t + entries);
            written_pages = written + entries / ENTRIES_PER_PAGE;
            mapped_bytes = bytes;
            break;
        }
        entries /= 2;
    }
    if (!trans_table) {
        entries = sizeof emergency_table / sizeof(TransEntry);
        trans_table = emergency_table;
        written = emergency_written;
        written_pages = emergency_written_pages;
        std::memset(emergency_table, 0, sizeof emergency_table);
        std::memset(emergency_written, 0, sizeof emergency_written);
        std::memset(emergency_written_pages, 0, sizeof emergency_written_pages);
    }
    tt_entries = entries;
    tt_mask = entries - TT_BUCKET_SIZE;
    std::memset(st.pv_table, 0, PV_ENTRIES * sizeof(PvEntry));
    tt_age = 0;
    if (mapped_bytes) start_faulting();
}

void tt_await_pages() {
    // Up to the default size the faulting takes a few milliseconds and the search may overlap it.
    if (tt_entries * sizeof(TransEntry) > 64 * MB) faulter.finish(false);
}

void tt_stop_faulting() { faulter.finish(true); }

void tt_clear() {
    if (trans_table) zero_table();
    std::memset(st.pv_table, 0, PV_ENTRIES * sizeof(PvEntry));
    tt_age = 0;
}

int tt_hashfull() {
    const uint64_t sample = tt_entries < 1000 ? tt_entries : 1000;
    uint64_t used = 0;
    for (uint64_t i = 0; i < sample; ++i) used += trans_table[i].flags != 0 && trans_table[i].age == tt_age;
    return sample ? int(used * 1000 / sample) : 0;
}

Move tt_hash_move(uint64_t key) {
    const TransEntry* bucket = tt_bucket(key);
    const uint32_t lock = tt_lock(key);
    unsigned best_lower = 0;
    Move m = 0;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i)
        if (bucket[i].lock == lock) tt_take_hash_move(bucket[i], best_lower, m);
    return m;
}

RootEntry tt_root_entry(uint64_t key) {
    const TransEntry* bucket = tt_bucket(key);
    const uint32_t lock = tt_lock(key);
    unsigned hash_depth = 0;
    RootEntry r;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
        const TransEntry& e = bucket[i];
        if (e.lock != lock) continue;
        if (e.flags & TT_EXACT) {
            r.exact_move = e.move;
            r.exact_score = score_from_table(e.score_upper, search_ply());
            r.exact_depth = e.depth_lower;
        }
        tt_take_hash_move(e, hash_depth, r.hash_move);
    }
    return r;
}

Move tt_exact_move(uint64_t key, int score, int ply) {
    const TransEntry* bucket = tt_bucket(key);
    const uint32_t lock = tt_lock(key);
    for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
        const TransEntry& e = bucket[i];
        if (e.lock == lock && (e.flags & TT_EXACT) && score_from_table(e.score_upper, ply) == score) return e.move;
    }
    return 0;
}

const PvEntry* pv_find(uint64_t key) { return pv_find(st.pv_table, key); }

const PvEntry* pv_find(const PvEntry* pv_table, uint64_t key) {
    const PvEntry* bucket = pv_table + (key & PV_MASK);
    for (int i = 0; i < TT_BUCKET_SIZE; ++i)
        if (bucket[i].key == key) return &bucket[i];
    return nullptr;
}

void tt_store_lower(uint64_t key, Move move, int depth, int score) { store_bound<LOWER>(key, move, depth, score); }
void tt_store_lower_all(Move move, int depth, int score) { store_bound<LOWER_ALL>(bt.cur->key, move, depth, score); }
void tt_store_upper(uint64_t key, int depth, int score) { store_bound<UPPER>(key, 0, depth, score); }
void tt_store_upper_cut(int depth, int score) { store_bound<UPPER_CUT>(bt.cur->key, 0, depth, score); }

void tt_store_exact(Move move, int depth, int score) {
    pv_store(move, depth, score);
    const uint64_t key = bt.cur->key;
    const uint32_t lock = tt_lock(key);
    const unsigned d = unsigned(depth) & 255;
    score = score_to_table(score, search_ply());
    TransEntry* bucket = written_bucket(key);
    TransEntry* victim = bucket;
    unsigned best = 0;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
        TransEntry& e = bucket[i];
        if (e.lock == lock && deeper(e) <= d) {
            // Later slots of the same position that this result supersedes are emptied; their
            // age makes them rank as 128 searches old.
            for (int j = i + 1; j < TT_BUCKET_SIZE; ++j) {
                TransEntry& later = bucket[j];
                if (later.lock == lock && deeper(later) <= d) {
                    std::memset(&later, 0, sizeof later);
                    later.age = uint8_t(tt_age ^ 128);
                }
            }
            victim = &e;
            break;
        }
        unsigned v = replace_value(e.age, deeper(e));
        if (v > best) best = v, victim = &e;
    }
    TransEntry& e = *victim;
    e.lock = lock;
    e.flags = TT_EXACT;
    e.age = uint8_t(tt_age);
    e.depth_upper = e.depth_lower = uint8_t(d);
    e.move = uint16_t(move & 0x7FFF);
    e.score_lower = e.score_upper = int16_t(score);
}

void pv_store(Move move, int depth, int score) {
    const uint64_t key = bt.cur->key;
    PvEntry* bucket = pv_bucket(key);
    PvEntry* victim = bucket;
    unsigned best = 0;
    for (int i = 0; i < TT_BUCKET_SIZE; ++i) {
        PvEntry& e = bucket[i];
        if (e.key == key) {
            victim = &e;
            break;
        }
        unsigned v = replace_value(e.age, e.depth);
        if (v > best) best = v, victim = &e;
    }
    victim->key = key;
    victim->depth = uint8_t(depth);
    victim->move = uint16_t(move & 0x7FFF);
    victim->score = score_to_table(score, search_ply());
    victim->age = uint8_t(tt_age);
}
