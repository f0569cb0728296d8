// GCC 12 at -O3 reports array bounds inside nlohmann's object map (std::map<..., std::less<void>>)
// that are not there (GCC bug 105651's family); only that warning, only here.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif

#include "engine/content/Json.h"

#include "engine/core/Log.h"

namespace engine {

std::string ContentError::Format() const {
    // A line logged by a loader without a file of its own names the file in its message.
    if (file.empty()) return message;
    std::string out = file + ":" + std::to_string(line) + ": ";
    if (!path.empty()) out += path + ": ";
    return out + message;
}

void ContentErrors::Add(const std::string& file, int line, const std::string& path, const std::string& message) {
    errors.push_back({file, line, path, message});
    Log::Error(errors.back().Format());
}

namespace {

// Counts lines as the parser reads. The lexer reads one character past a number, so the line
// of the character before the last one is kept too.
struct LineTracker {
    int line = 1;
    int lineOfLast = 1;
    int lineOfPrevious = 1;
};

class CountingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    CountingIterator(const char* p, LineTracker* t) : at(p), tracker(t) {}
    reference operator*() const { return *at; }
    CountingIterator& operator++() {
        if (tracker) {
            tracker->lineOfPrevious = tracker->lineOfLast;
            tracker->lineOfLast = tracker->line;
            if (*at == '\n') ++tracker->line;
        }
        ++at;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return at == o.at; }
    bool operator!=(const CountingIterator& o) const { return at != o.at; }

private:
    const char* at = nullptr;
    LineTracker* tracker = nullptr;
};

struct Frame {
    bool isArray;
    long index = -1;
    std::string key;
    std::string path;
};

// The game's files nest about 16 deep with paths under 120 characters. The loaders recurse once
// per level and every value keeps its path, so deeper nesting or longer paths would cost stack
// and memory out of all proportion to the file.
constexpr std::size_t kMaxDepth = 128;
constexpr std::size_t kMaxPathLength = 4096;

// Thrown out of the parser's callback to stop at a limit.
struct LimitReached {
    int line;
    std::string path;
    std::string message;
};

}  // namespace

std::string JsonDocument::Child(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
}

std::string JsonDocument::Child(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

int JsonDocument::LineOf(const std::string& path) const {
    // Fall back to the nearest enclosing value that has a line.
    std::string p = path;
    while (true) {
        auto it = lines.find(p);
        if (it != lines.end()) return it->second;
        if (p.empty()) return 1;
        auto cut = p.find_last_of(".[");
        p = cut == std::string::npos ? std::string() : p.substr(0, cut);
    }
}

bool JsonDocument::Parse(const std::string& fileName, const std::string& text, ContentErrors& errors) {
    file = fileName;
    lines.clear();
    LineTracker tracker;
    std::vector<Frame> stack;
    auto childPath = [&]() -> std::string {
        if (stack.empty()) return "";
        Frame& top = stack.back();
        std::string path =
            top.isArray ? Child(top.path, static_cast<std::size_t>(top.index)) : Child(top.path, top.key);
        if (path.size() > kMaxPathLength)
            throw LimitReached{tracker.lineOfLast, top.path,
                               "a value's path is longer than " + std::to_string(kMaxPathLength) +
                                   " characters"};
        return path;
    };
    auto callback = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
        using E = Json::parse_event_t;
        switch (event) {
            case E::key:
                if (!stack.empty()) stack.back().key = parsed.get<std::string>();
                lines[childPath()] = tracker.lineOfLast;
                break;
            case E::object_start:
            case E::array_start: {
                if (!stack.empty() && stack.back().isArray) ++stack.back().index;
                std::string path = childPath();
                if (stack.size() >= kMaxDepth)
                    throw LimitReached{tracker.lineOfLast, stack.back().path,
                                       "nested deeper than " + std::to_string(kMaxDepth) + " levels"};
                lines.emplace(path, tracker.lineOfLast);
                stack.push_back({event == E::array_start, -1, "", path});
                break;
            }
            case E::object_end:
            case E::array_end:
                if (!stack.empty()) stack.pop_back();
                break;
            case E::value: {
                if (!stack.empty() && stack.back().isArray) ++stack.back().index;
                int line = parsed.is_number() ? tracker.lineOfPrevious : tracker.lineOfLast;
                lines[childPath()] = line;
                break;
            }
        }
        return true;
    };
    try {
        CountingIterator first(text.data(), &tracker), last(text.data() + text.size(), nullptr);
        root = Json::parse(first, last, callback, true, false);
    } catch (const Json::parse_error& e) {
        int line = 1;
        for (std::size_t i = 0; i < e.byte && i < text.size(); ++i) line += text[i] == '\n';
        std::string message = e.what();
        // Keep the part after nlohmann's "[json.exception.parse_error.101] " prefix.
        if (auto cut = message.find("] "); cut != std::string::npos) message = message.substr(cut + 2);
        errors.Add(file, line, "", "malformed JSON: " + message);
        root = Json();
        return false;
    } catch (const Json::exception& e) {
        // A number too large for a double ends the parse this way; the lexer has read one
        // character past it.
        std::string message = e.what();
        if (auto cut = message.find("] "); cut != std::string::npos) message = message.substr(cut + 2);
        errors.Add(file, tracker.lineOfPrevious, "", "malformed JSON: " + message);
        root = Json();
        return false;
    } catch (const LimitReached& limit) {
        errors.Add(file, limit.line, limit.path, limit.message);
        root = Json();
        return false;
    }
    return true;
}

}  // namespace engine
