#include "search/tt_memory.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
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
}  // namespace


unsigned worker_count(size_t bytes) {
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::clamp<size_t>(bytes / (128 * MB), 1, std::min<size_t>(8, hardware)));
}

namespace {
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

}  // namespace

void run_spread(unsigned n, const std::function<void(unsigned)>& work) {
    std::vector<Worker> workers(n);
    for (unsigned i = 1; i < n; ++i)
        if (!workers[i].start([&work, i] { work(i); })) work(i);
    work(0);
    for (Worker& w : workers) w.join();
}

namespace {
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

}  // namespace

void start_faulting(void* block, size_t table_bytes, size_t all_bytes) {
    char* const base = static_cast<char*>(block);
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

void fault_in_now(void* block, size_t bytes) {
    char* const base = static_cast<char*>(block);
    if (room_for(bytes)) madvise(base, bytes, MADV_POPULATE_WRITE);
}
#else
}  // namespace

void start_faulting(void*, size_t, size_t) {}
void fault_in_now(void*, size_t) {}
#endif

void finish_faulting(bool abandon) { faulter.finish(abandon); }

void release_zeroed(void* block, size_t bytes) {
    faulter.finish(true);
#ifdef VELKARO_TT_MMAP
    munmap(block, bytes);
#else
    (void)bytes;
    std::free(block);
#endif
}

void* allocate_zeroed(size_t bytes) {
#ifdef VELKARO_TT_MMAP
    // Fresh anonymous pages read as zero.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
#else
    void* p = std::aligned_alloc(64, bytes);
    if (p) std::memset(p, 0, bytes);
    return p;
#endif
}

