#include <malloc.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "engine/game.h"
#include "engine/go.h"
#include "protocol/go_command.h"
#include "protocol/input.h"
#include "protocol/options.h"
#include "protocol/protocol.h"
#include "protocol/report.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {
void send_id() {
    std::string text = std::string("id name ") + engine_name + "\n" +
        "id author the Velkaro team\n"
        "id copyright 2026 the Velkaro team\n"
        "id date 2026\n"
        "id owners the Velkaro team\n"
        "id dedication to everyone who plays\n";
    for (const UciOption& option : uci_options()) text += option_line(option) + "\n";
    text += "uciok\n";
    send_text(text.c_str());
}

// Whether line is the command word, alone or followed by its arguments.
bool is_command(const std::string& line, const char* word) {
    const size_t n = std::strlen(word);
    return line.compare(0, n, word) == 0 && (line.size() == n || line[n] == ' ');
}
// go and position are known by their first letters alone, as the engine always read them.
bool starts_with(const std::string& line, const char* word) { return line.rfind(word, 0) == 0; }

// The arguments after the command word and one separator; nothing for a bare word.
const char* arguments(const std::string& line, const char* word) {
    const size_t n = std::strlen(word);
    return line.c_str() + (line.size() > n ? n + 1 : n);
}

// The lines the dispatcher keeps for the engine's thread, in the order sent. Once closed (quit
// or the end of input) the engine takes those still kept and ends.
class CommandQueue {
public:
    void push(std::string line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        ready_.notify_one();
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_one();
    }
    // The next line; false once the engine is to end.
    bool pop(std::string& line) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !lines_.empty(); });
        if (lines_.empty()) return false;
        line = std::move(lines_.front());
        lines_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;
    bool closed_ = false;
};

// The one dispatcher, on the reader's thread: what acts at once acts here; every other line is
// kept, in order, for the engine's thread, which runs it once the searches sent before it have
// answered. Returns false once no more lines are to be read.
bool dispatch(Engine& engine, CommandQueue& queue, const std::string& line) {
    SearchSignal& signal = engine.signal;
    // quit stops every search sent and ends the engine once the lines before it have run (a
    // go among them answers at once).
    if (line == "quit") {
        signal.stop();
        queue.close();
        return false;
    }
    if (line == "stop") {
        signal.stop();
        return true;
    }
    if (line == "ponderhit") {
        signal.ponderhit();
        return true;
    }
    // While a search is pending these are answered at once (once it has started, so that
    // the answer follows the go); otherwise in their turn, after what was sent before them (a
    // new table's size, say) has been applied.
    if ((line == "isready" || line == "uci") && signal.answer_during_search([&] {
            if (line == "uci") send_id();
            else send_text("readyok\n");
        }))
        return true;
    // Counted before it is kept, so that a stop sent right after it applies to it.
    if (starts_with(line, "go")) signal.go_sent();
    queue.push(line);
    return true;
}

// The reader's thread: lines until quit or the end of input. At the end of input every go
// sent is told to stop once nothing but stop or ponderhit could end it.
void read_commands(Engine& engine, CommandQueue& queue) {
    std::string line;
    while (read_line(line))
        if (!dispatch(engine, queue, line)) return;
    engine.signal.end_of_input();
    queue.close();
}
}  // namespace

void run_command(Engine& engine, const std::string& line) {
    if (starts_with(line, "go")) {
        go(engine, parse_go(line.c_str(), engine.settings.chess960), uci_reporter());
    } else if (starts_with(line, "position")) {
        set_position(engine.game, arguments(line, "position"), engine.settings.chess960);
    } else if (is_command(line, "setoption")) {
        set_option(engine, uci_options(), arguments(line, "setoption"));
    } else if (line == "isready") {
        // A large table still being faulted in is waited for, so that the next search is on time.
        tt_await_pages();
        send_text("readyok\n");
    } else if (line == "ucinewgame") {
        tt_take_pages();  // the game's table pages, before its readyok
        new_game(engine.game);
    } else if (line == "uci") {
        send_id();
    }
    // Anything else (debug, register, unknown words, and stop or ponderhit with no search to
    // act on) changes nothing.
}

void run_uci(Engine& engine) {
    // The reader's few allocations share the main arena instead of reserving one of their own
    // (64 MB of address space that shows as the engine's size).
    mallopt(M_ARENA_MAX, 1);
    CommandQueue queue;
    std::thread reader(read_commands, std::ref(engine), std::ref(queue));
    std::string line;
    while (queue.pop(line)) run_command(engine, line);
    reader.join();
}
