#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

using Json = nlohmann::json;

// One problem in a content file, printed as "FILE:LINE: JSON-PATH: message".
struct ContentError {
    std::string file;
    int line = 0;
    std::string path;
    std::string message;
    std::string Format() const;
};

// Collects content errors; each is also written to the log as an error line.
class ContentErrors {
public:
    void Add(const std::string& file, int line, const std::string& path, const std::string& message);
    const std::vector<ContentError>& List() const { return errors; }
    bool Empty() const { return errors.empty(); }
    std::size_t Count() const { return errors.size(); }

private:
    std::vector<ContentError> errors;
};

// A parsed content file that remembers the line of every value, by its path
// ("objects[0].components[1].fields.reviveCost").
class JsonDocument {
public:
    // False on malformed JSON, with the error (and its line) added to `errors`.
    bool Parse(const std::string& file, const std::string& text, ContentErrors& errors);
    const Json& Root() const { return root; }
    const std::string& File() const { return file; }
    int LineOf(const std::string& path) const;

    static std::string Child(const std::string& path, const std::string& key);
    static std::string Child(const std::string& path, std::size_t index);

private:
    std::string file;
    Json root;
    std::unordered_map<std::string, int> lines;
};

}  // namespace engine
